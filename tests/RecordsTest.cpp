// Download records, the list that owns them, and the names of their temp files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "download/RecordList.h"
#include "download/TempNames.h"
#include "viewer/Sections.h"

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

namespace {

// Bytes that differ from their neighbours, so that a piece out of place or
// served twice shows.
std::vector<char> pattern(size_t size) {
    std::vector<char> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

std::vector<char> fileBytes(const char* path) {
    std::vector<char> bytes;
    if (FILE* file = fopen(path, "rb")) {
        char buffer[4096];
        for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + got);
        fclose(file);
    }
    return bytes;
}

} // namespace

TEST(DownloadRecord, GatheredPiecesAreServedAndStoredInOrder) {
    // Pieces of every size around the point where pieces stop being
    // gathered and what is gathered is written (GATHER_BYTES), each followed by
    // reads of part of what is unread: what is gathered but not yet in the
    // file is served in its place.
    struct GatherCase {
        const char* name;
        std::vector<uint32> pieces;
        uint32 readEach; // bytes read by byte after each piece, at most what is unread
        // The last piece is handed over as the one that completes the
        // stream's announced length: it reaches the file at once.
        bool lastCompletes = false;
    };
    const uint32 G = GATHER_BYTES;
    const GatherCase cases[] = {
        {"many small pieces, read as they come", std::vector<uint32>(G / 1000 + 44, 1000), 700},
        {"small, large, small", {1, 8192, G + 44 * 1024, 5, 4096}, 3000},
        {"exactly the gathered size", {G, G - 1, 1, 2}, 10},
        {"pieces of about 64 KiB",
         {64 * 1024 - 1, 1, 64 * 1024, 3, 64 * 1024 - 1, 64 * 1024 + 1},
         5000},
        {"gathered up to the brim", {G / 4 - 4096, G / 4 - 4096, G / 4 - 4096, G / 4 - 4096, 16 * 1024, 1}, 50},
        {"pieces that fill the room past its end", {G - 56 * 1024, 100 * 1024, 70 * 1024, G - 1024}, 100000},
        {"nothing read until the end", {3, 64 * 1024, 17, 64 * 1024, 1}, 0},
        {"a small world in one piece", {64 * 1024}, 0, true},
        {"small pieces, the last completing the stream", {3, 64 * 1024, 17, 1000}, 500, true},
    };
    for (const GatherCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestFolder folder;
        DownloadRecord record(nullptr, KIND_URL_READ, 0);
        record.closeAtEnd = 0;
        ASSERT_TRUE(record.createFile(folder.file("tav0.dat").c_str()));
        size_t total = 0;
        for (uint32 piece : c.pieces)
            total += piece;
        std::vector<char> bytes = pattern(total);
        size_t at = 0;
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            uint32 piece = c.pieces[i];
            bool last = c.lastCompletes && i + 1 == c.pieces.size();
            record.append(bytes.data() + at, piece, last);
            at += piece;
            if (last) {
                EXPECT_EQ(total, record.stored) << "the last piece is in the file before the stream's end";
            }
            for (uint32 i = 0; i < c.readEach && record.readOffset < at; ++i) {
                uint32 offset = record.readOffset;
                int32 byte = record.readByte();
                ASSERT_EQ(static_cast<unsigned char>(bytes[offset]), byte) << "byte " << offset;
            }
        }
        EXPECT_EQ(total, record.written);
        record.settle();
        EXPECT_EQ(total, record.stored) << "the file holds every byte once the stream is over";
        while (record.readOffset < total) {
            uint32 offset = record.readOffset;
            ASSERT_EQ(static_cast<unsigned char>(bytes[offset]), record.readByte()) << "byte " << offset;
        }
        EXPECT_EQ(-2, record.readByte()) << "all read, the stream not yet over";
        EXPECT_TRUE(bytes == fileBytes(record.path)) << "the file holds the bytes in their order";
    }
}

TEST(DownloadRecord, BlocksSpanTheFileAndWhatIsGathered) {
    TestFolder folder;
    DownloadRecord record(nullptr, KIND_URL_READ, 0);
    record.closeAtEnd = 0;
    ASSERT_TRUE(record.createFile(folder.file("tav0.dat").c_str()));
    // 10 KiB pieces past the room's size: the first ones reach the file, the rest is gathered.
    std::vector<char> bytes = pattern(GATHER_BYTES + 48 * 1024); // whole pieces
    for (size_t at = 0; at < bytes.size(); at += 10 * 1024)
        record.append(bytes.data() + at, 10 * 1024);
    ASSERT_LT(record.stored, bytes.size()) << "some of the bytes are still gathered";
    ASSERT_GT(record.stored, 0u) << "some of the bytes are in the file";

    const uint32 block = 128 * 1024;
    SectionView section(UrlReadSectionName(7).text, block);
    ASSERT_NE(nullptr, section.start());
    std::vector<char> served;
    for (int32 got; (got = record.readBlock(block, 7)) > 0;)
        served.insert(served.end(), static_cast<char*>(section.start()),
                      static_cast<char*>(section.start()) + got);
    EXPECT_EQ(-1, record.readBlock(block, 7)) << "all served while the stream runs";
    EXPECT_TRUE(bytes == served) << "blocks that span the file's end and what is gathered keep their order";
}

TEST(DownloadRecord, AClosedFileHoldsEveryPieceAndADiscardedOneNothing) {
    TestFolder folder;
    std::vector<char> bytes = pattern(5000);
    DownloadRecord* kept = newFetch();
    ASSERT_TRUE(kept->createFile(folder.file("tav0.KVC").c_str()));
    DownloadRecord* dropped = newFetch();
    ASSERT_TRUE(dropped->createFile(folder.file("tav1.KVC").c_str()));
    for (size_t at = 0; at < bytes.size(); at += 100) {
        kept->append(bytes.data() + at, 100);
        dropped->append(bytes.data() + at, 100);
    }
    kept->closeFile();
    EXPECT_TRUE(bytes == fileBytes(kept->path)) << "closing writes what was gathered";
    EXPECT_EQ(5000u, kept->stored);
    std::string droppedPath = dropped->path;
    dropped->discardFile();
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(droppedPath.c_str()));
    delete kept;
    delete dropped;
    EXPECT_TRUE(folder.files().empty());
}
