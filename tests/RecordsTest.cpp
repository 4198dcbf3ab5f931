// Download records, the list that owns them, and the names of their temp files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "download/RecordList.h"
#include "download/TempNames.h"

namespace {

DownloadRecord* newFetch() {
    return new DownloadRecord(nullptr, KIND_FILE_FETCH, 0);
}

std::vector<int32> idsFromHead(const RecordList& list) {
    std::vector<int32> ids;
    for (ListNode* node = list.head; node; node = node->next)
        ids.push_back(node->id);
    return ids;
}

// A record that owns a temp file in folder, open or closed.
DownloadRecord* recordWithFile(const TestFolder& folder, const std::string& name, bool open) {
    DownloadRecord* record = newFetch();
    EXPECT_TRUE(record->createFile(folder.file(name).c_str()));
    if (!open) record->closeFile();
    return record;
}

} // namespace

TEST(RecordList, IdsCountFromOneAndAreNeverReused) {
    RecordList list;
    EXPECT_EQ(1, list.add(newFetch()));
    EXPECT_EQ(2, list.add(newFetch()));
    EXPECT_EQ(3, list.add(newFetch()));
    delete list.unlink(3);
    EXPECT_EQ(4, list.add(newFetch())) << "an id taken out is not given again";
    EXPECT_EQ(4, list.count);
    EXPECT_EQ((std::vector<int32>{4, 2, 1}), idsFromHead(list));
}

TEST(RecordList, UnlinkBridgesTheRecordOut) {
    struct UnlinkCase {
        const char* name;
        int32 id;
        bool found;
        std::vector<int32> left; // ids from head afterwards
    };
    const UnlinkCase cases[] = {
        {"newest: its successor becomes head", 3, true, {2, 1}},
        {"middle: its neighbours are bridged", 2, true, {3, 1}},
        {"oldest: its predecessor ends the list", 1, true, {3, 2}},
        {"an id never given", 7, false, {3, 2, 1}},
        {"id 0", 0, false, {3, 2, 1}},
    };
    for (const UnlinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        RecordList list;
        DownloadRecord* records[3];
        for (DownloadRecord*& record : records)
            list.add(record = newFetch());
        DownloadRecord* taken = list.unlink(c.id);
        if (c.found) {
            ASSERT_EQ(records[c.id - 1], taken);
            EXPECT_EQ(nullptr, taken->next);
            EXPECT_EQ(nullptr, list.find(c.id));
            EXPECT_EQ(nullptr, list.unlink(c.id)) << "an id already taken out answers none";
        } else {
            EXPECT_EQ(nullptr, taken);
        }
        EXPECT_EQ(c.left, idsFromHead(list));
        EXPECT_EQ(3, list.count) << "unlink never lowers the count";
        delete taken;
    }
}

TEST(RecordList, FindLeavesTheRecordInTheList) {
    RecordList list;
    DownloadRecord* first = newFetch();
    list.add(first);
    list.add(newFetch());
    EXPECT_EQ(first, list.find(1));
    EXPECT_EQ(nullptr, list.find(3));
    EXPECT_EQ((std::vector<int32>{2, 1}), idsFromHead(list));
}

TEST(DownloadRecord, StartsRequestedWithNothingOpen) {
    NPStream stream = {};
    DownloadRecord record(&stream, KIND_URL_READ, 17);
    EXPECT_EQ(&stream, record.stream);
    EXPECT_EQ(KIND_URL_READ, record.kind);
    EXPECT_EQ(17, record.requestId);
    EXPECT_EQ(0u, record.written);
    EXPECT_EQ(0u, record.readOffset);
    EXPECT_EQ(nullptr, record.file);
    EXPECT_STREQ("", record.path);
    EXPECT_EQ(1, record.closeAtEnd);
    EXPECT_FALSE(record.finished());
    EXPECT_EQ(RECORD_STREAMING, record.state) << "a record made with its stream is fed by it";
    EXPECT_EQ(RECORD_ASKED, DownloadRecord(nullptr, KIND_FILE_FETCH, 0).state);
}

TEST(DownloadRecord, DestructionDeletesItsTempFile) {
    TestFolder folder;
    delete recordWithFile(folder, "tav0.KVC", true);
    delete recordWithFile(folder, "tav1.KVC", false);
    EXPECT_TRUE(folder.files().empty()) << "open and closed files are both deleted";

    // A record whose stream never opened has no path and deletes nothing; one
    // whose file has gone already passes over it.
    folder.create("tav0.KVC");
    delete newFetch();
    DownloadRecord* gone = recordWithFile(folder, "tav5.KVC", false);
    DeleteFileA(gone->path);
    delete gone;
    EXPECT_EQ(std::vector<std::string>{"tav0.KVC"}, folder.files());
}

TEST(RecordList, DestructionDestroysEveryRecordAndFile) {
    TestFolder folder;
    {
        RecordList list;
        list.add(recordWithFile(folder, "tav0.KVC", true));
        list.add(recordWithFile(folder, "tav1.dat", false));
        list.add(newFetch());
        list.add(recordWithFile(folder, "tav2.KVC", true));
        EXPECT_EQ(3u, folder.files().size());
    }
    EXPECT_TRUE(folder.files().empty());
}

TEST(TempNames, FirstFreeCandidateInHexadecimal) {
    TestFolder folder;
    char name[PATH_BUFFER_SIZE];
    folder.create("tav0.KVC");
    folder.create("tav1.KVC");
    ASSERT_TRUE(findFreeTempName(folder.path().c_str(), ".KVC", name));
    EXPECT_EQ(folder.file("tav2.KVC"), name);

    DeleteFileA(folder.file("tav0.KVC").c_str());
    ASSERT_TRUE(findFreeTempName(folder.path().c_str(), ".KVC", name));
    EXPECT_EQ(folder.file("tav0.KVC"), name) << "the search starts again at 0";

    for (int n = 0; n < 10; ++n)
        folder.create("tav" + std::to_string(n) + ".wrl");
    ASSERT_TRUE(findFreeTempName(folder.path().c_str(), ".wrl", name));
    EXPECT_EQ(folder.file("tava.wrl"), name) << "candidate 10 is written in lower-case hexadecimal";

    ASSERT_TRUE(findFreeTempName(folder.path().c_str(), "", name));
    EXPECT_EQ(folder.file("tav0"), name) << "the extension is used verbatim";
}

TEST(TempNames, NoFreeNameLeavesNothingToOpen) {
    TestFolder folder;
    char name[PATH_BUFFER_SIZE] = "previous";
    for (int n = 0; n < 3; ++n)
        folder.create("tav" + std::to_string(n) + ".KVC", "somebody's");
    EXPECT_FALSE(findFreeTempName(folder.path().c_str(), ".KVC", name, 3));
    EXPECT_STREQ("", name) << "the last existing candidate must not be handed out";
    EXPECT_TRUE(findFreeTempName(folder.path().c_str(), ".KVC", name, 4));
    EXPECT_EQ(folder.file("tav3.KVC"), name);

    // A record given the empty name deletes nothing when destroyed.
    DownloadRecord* record = newFetch();
    findFreeTempName(folder.path().c_str(), ".KVC", record->path, 3);
    delete record;
    EXPECT_EQ(3u, folder.files().size());
}

TEST(TempNames, UnknownFolderOrOverlongNameIsRefused) {
    char name[PATH_BUFFER_SIZE] = "previous";
    EXPECT_FALSE(findFreeTempName("", ".KVC", name));
    EXPECT_STREQ("", name);
    EXPECT_FALSE(worldTempName("", ".kvw", name));
    EXPECT_STREQ("", name);

    std::string longFolder = "C:\\" + std::string(250, 'd');
    EXPECT_FALSE(findFreeTempName(longFolder.c_str(), ".KVC", name))
        << "a cut name would be a different file";
    EXPECT_STREQ("", name);
    EXPECT_FALSE(worldTempName(longFolder.c_str(), ".kvw", name));
    EXPECT_STREQ("", name);

    // 259 characters and the terminator fit; one more does not.
    std::string fits = "C:\\" + std::string(247, 'd');
    EXPECT_TRUE(worldTempName(fits.c_str(), ".kvw", name));
    EXPECT_EQ(259u, strlen(name));
    std::string oneMore = fits + "d";
    EXPECT_FALSE(worldTempName(oneMore.c_str(), ".kvw", name));
}

TEST(TempNames, WorldNameIsFixed) {
    char name[PATH_BUFFER_SIZE];
    ASSERT_TRUE(worldTempName("C:\\TEMP", ".kvw", name));
    EXPECT_STREQ("C:\\TEMP\\temp.kvw", name);
    ASSERT_TRUE(worldTempName("C:", ".gz", name));
    EXPECT_STREQ("C:\\temp.gz", name);
}

TEST(DownloadRecord, LifeMovesOnOnlyAsItsTableSays) {
    struct StepCase {
        RecordState from;
        RecordEvent event;
        bool streamOpen;
        RecordState to;
    };
    const StepCase cases[] = {
        {RECORD_ASKED, EVENT_STREAM_OPENED, false, RECORD_STREAMING},
        {RECORD_ASKED, EVENT_STREAM_REFUSED, false, RECORD_FINISHED},
        {RECORD_ASKED, EVENT_REQUEST_OVER, false, RECORD_FINISHED},
        {RECORD_ASKED, EVENT_STREAM_ENDED, false, RECORD_ASKED},
        {RECORD_ASKED, EVENT_RELEASED, false, RECORD_AWAITING_BROWSER},
        {RECORD_STREAMING, EVENT_STREAM_ENDED, true, RECORD_FINISHED},
        {RECORD_STREAMING, EVENT_REQUEST_OVER, true, RECORD_STREAMING},
        {RECORD_STREAMING, EVENT_STREAM_OPENED, true, RECORD_STREAMING},
        {RECORD_STREAMING, EVENT_RELEASED, true, RECORD_AWAITING_BROWSER},
        {RECORD_FINISHED, EVENT_REQUEST_OVER, false, RECORD_FINISHED},
        {RECORD_FINISHED, EVENT_STREAM_OPENED, false, RECORD_FINISHED},
        {RECORD_FINISHED, EVENT_RELEASED, false, RECORD_GIVEN_UP},
        {RECORD_AWAITING_BROWSER, EVENT_STREAM_ENDED, false, RECORD_GIVEN_UP},
        {RECORD_AWAITING_BROWSER, EVENT_STREAM_REFUSED, false, RECORD_GIVEN_UP},
        {RECORD_AWAITING_BROWSER, EVENT_REQUEST_OVER, false, RECORD_GIVEN_UP},
        {RECORD_AWAITING_BROWSER, EVENT_REQUEST_OVER, true, RECORD_AWAITING_BROWSER},
        {RECORD_AWAITING_BROWSER, EVENT_RELEASED, true, RECORD_AWAITING_BROWSER},
        {RECORD_GIVEN_UP, EVENT_STREAM_OPENED, false, RECORD_GIVEN_UP},
        {RECORD_GIVEN_UP, EVENT_RELEASED, false, RECORD_GIVEN_UP},
    };
    NPStream stream = {};
    for (const StepCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "state " << c.from << ", event " << c.event << (c.streamOpen ? ", stream open" : ""));
        DownloadRecord record(c.streamOpen ? &stream : nullptr, KIND_URL_READ, 0);
        record.state = c.from;
        EXPECT_EQ(c.to, record.advance(c.event));
        EXPECT_EQ(c.to, record.state);
        EXPECT_EQ(c.to == RECORD_FINISHED, record.finished());
    }
}
