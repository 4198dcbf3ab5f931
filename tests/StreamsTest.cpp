// The browser's stream callbacks: temp files, progress, the end of each kind
// of stream, failed requests, and streams for records that are gone.
#include <cstring>
#include <string>

#include "EmbedFixture.h"
#include "GdiRecorder.h"
#include "viewer/protocol.h"

namespace {

class StreamsTest : public EmbedFixture {
  protected:
    // A viewer request's record, as the fetch and read services make them.
    DownloadRecord* request(RecordList& list, int32 kind, int32 requestId = 0) {
        DownloadRecord* record = new DownloadRecord(nullptr, kind, requestId);
        if (kind == KIND_URL_READ) record->closeAtEnd = 0;
        list.add(record);
        return record;
    }
};

std::string fileText(const std::string& path) {
    std::string text;
    if (FILE* file = fopen(path.c_str(), "rb")) {
        char buffer[256];
        for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, got);
        fclose(file);
    }
    return text;
}

} // namespace

TEST_F(StreamsTest, WorldTempNameTakesOnlyAPlainExtension) {
    struct NameCase {
        const char* url;
        const char* file;
    };
    const NameCase cases[] = {
        {"http://x/city.kvw", "temp.kvw"},
        {"http://x/world", "temp.kvw"},
        {"http://host.example/world", "temp.kvw"},
        {"http://x/w.kvw?view=2", "temp.kvw"},
        {"http://x/w.wrl", "temp.wrl"},
        {"http://x/w.KVW", "temp.KVW"},
        {"http://x/w.\"..\\..\\evil", "temp.kvw"},
        {"http://x/w.a:b", "temp.kvw"},
        {"http://x/w.toolongextension", "temp.kvw"},
        {"http://x/w.", "temp.kvw"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.url);
        Embed other;
        NPStream stream = {};
        stream.url = c.url;
        uint16 type;
        ASSERT_EQ(NPERR_NO_ERROR, NPP_NewStream(&other.npp, nullptr, &stream, 0, &type));
        EXPECT_EQ(folder.file(c.file), other.instance().worldRecord->path);
        EXPECT_EQ(std::vector<std::string>{c.file}, folder.files());
        NPP_Destroy(&other.npp, nullptr);
        EXPECT_TRUE(folder.files().empty());
    }
}

TEST_F(StreamsTest, TwoEmbedsNeverShareAWorldFile) {
    Embed other;
    NPStream first;
    ASSERT_EQ(NPERR_NO_ERROR, open(first, "http://x/a.kvw"));
    NPStream otherStream = {};
    otherStream.url = "http://y/b.kvw";
    uint16 type;
    ASSERT_EQ(NPERR_NO_ERROR, NPP_NewStream(&other.npp, nullptr, &otherStream, 0, &type));
    EXPECT_EQ(folder.file("temp.kvw"), instance().worldRecord->path);
    EXPECT_EQ(folder.file("tav0.kvw"), other.instance().worldRecord->path);
    write(first, "KVW first");
    NPP_Write(&other.npp, &otherStream, 0, 10, const_cast<char*>("KVW second"));
    fflush(instance().worldRecord->file);
    fflush(other.instance().worldRecord->file);
    EXPECT_EQ("KVW first", fileText(folder.file("temp.kvw")));
    EXPECT_EQ("KVW second", fileText(folder.file("tav0.kvw")));
}

TEST_F(StreamsTest, ProgressCountsAnnouncedBytes) {
    NPStream stream;
    ASSERT_EQ(NPERR_NO_ERROR, open(stream, "http://x/w.kvw", 1000));
    std::string block(250, 'x');
    for (int expected : {25, 50, 75, 100}) {
        EXPECT_EQ(250, write(stream, block));
        EXPECT_EQ(expected, instance().progressPercent);
    }
    EXPECT_EQ(1000u, instance().worldRecord->written);

    // Wide enough arithmetic: 3 GB of 4 GB is 75%, not an overflowed product.
    NPStream huge = {};
    Embed other;
    huge.url = "http://x/big.kvw";
    huge.end = 0xFFFFFFF0u;
    uint16 type;
    ASSERT_EQ(NPERR_NO_ERROR, NPP_NewStream(&other.npp, nullptr, &huge, 0, &type));
    other.instance().worldRecord->written = 0xBFFFFFF4u - 4;
    NPP_Write(&other.npp, &huge, 0, 4, const_cast<char*>("KVWx"));
    EXPECT_EQ(75, other.instance().progressPercent);
}

TEST_F(StreamsTest, UnannouncedLengthKeepsZeroAndCountsAsComplete) {
    NPStream stream;
    ASSERT_EQ(NPERR_NO_ERROR, open(stream, "http://x/w.kvw", 0));
    write(stream, "KVX");
    EXPECT_EQ(0, instance().progressPercent);
    NPP_DestroyStream(&embed.npp, &stream, NPRES_NETWORK_ERR);
    EXPECT_EQ(1, instance().worldComplete) << "complete whatever the reason";
    EXPECT_EQ(STATE_FAILED, instance().state) << "complete, but not a world";
}

TEST_F(StreamsTest, ShortWorldLaunchesNothing) {
    NPStream stream;
    ASSERT_EQ(NPERR_NO_ERROR, open(stream, "http://x/w.kvw", 1000));
    write(stream, "KVW" + std::string(597, 'x'));
    GdiRecorder recorder;
    EXPECT_EQ(NPERR_NO_ERROR, NPP_DestroyStream(&embed.npp, &stream, NPRES_USER_BREAK));
    EXPECT_EQ(0, recorder.calls) << "nothing drawn";
    EXPECT_STREQ("", instance().worldUrl);
    EXPECT_EQ(0, instance().worldComplete);
    EXPECT_EQ(STATE_LOADING, instance().state);
    EXPECT_EQ(nullptr, instance().viewerProcess);
    EXPECT_TRUE(folder.exists("temp.kvw")) << "kept until the world is given up";
    NPP_Destroy(&embed.npp, nullptr);
    EXPECT_TRUE(folder.files().empty());
    EXPECT_TRUE(doubles.viewers().empty());
}

TEST_F(StreamsTest, WorldUrlIsNeverCut) {
    struct UrlCase {
        std::string url;
        bool kept;
    };
    const std::string prefix = "http://x/";
    const UrlCase cases[] = {
        {prefix + std::string(259 - prefix.size() - 4, 'a') + ".kvw", true},
        {prefix + std::string(260 - prefix.size() - 4, 'b') + ".kvw", false},
    };
    for (const UrlCase& c : cases) {
        Embed other;
        NPStream stream = {};
        stream.url = c.url.c_str();
        uint16 type;
        NPP_NewStream(&other.npp, nullptr, &stream, 0, &type);
        NPP_Write(&other.npp, &stream, 0, 3, const_cast<char*>("KVX"));
        NPP_DestroyStream(&other.npp, &stream, NPRES_DONE);
        EXPECT_EQ(c.kept ? c.url : std::string(), other.instance().worldUrl) << c.url.size() << " characters";
        EXPECT_EQ(1, other.instance().worldComplete);
    }
}

TEST_F(StreamsTest, FailedWorldRequestShowsTheCross) {
    GdiRecorder recorder;
    NPP_URLNotify(&embed.npp, "http://x/w.kvw", NPRES_DONE, reinterpret_cast<void*>(NOTIFY_WORLD));
    NPP_URLNotify(&embed.npp, "http://x/w.kvw", NPRES_NETWORK_ERR, nullptr);
    EXPECT_EQ(STATE_LOADING, instance().state) << "a page stream's failure draws nothing";
    EXPECT_EQ(0, recorder.calls);
    NPP_URLNotify(&embed.npp, "http://x/w.kvw", NPRES_NETWORK_ERR, reinterpret_cast<void*>(NOTIFY_WORLD));
    EXPECT_EQ(STATE_FAILED, instance().state);
    EXPECT_EQ(4u, recorder.drawn.size());
    NPP_URLNotify(nullptr, "x", NPRES_NETWORK_ERR, reinterpret_cast<void*>(NOTIFY_WORLD));
}

TEST_F(StreamsTest, FetchEndsWithOneNoticeOrNone) {
    RecordingWindow viewer(nullptr, 10, 10, false);
    instance().viewerWindow = viewer.window;
    DownloadRecord* whole = request(instance().fetches, KIND_FILE_FETCH, 41);
    DownloadRecord* part = request(instance().fetches, KIND_FILE_FETCH, 42);
    NPStream a, b;
    ASSERT_EQ(NPERR_NO_ERROR, open(a, "http://x/t.gif", 4, whole));
    ASSERT_EQ(NPERR_NO_ERROR, open(b, "http://x/u.gif", 4, part));
    EXPECT_EQ(folder.file("tav0.KVC"), whole->path);
    EXPECT_EQ(folder.file("tav1.KVC"), part->path);
    write(a, "GIF8");
    write(b, "GI");
    end(a);
    end(b);
    auto notices = takePosted(viewer.window, VWM_FETCH_DONE);
    ASSERT_EQ(1u, notices.size()) << "the short fetch is not reported";
    char path[256] = {};
    ATOM atom = static_cast<ATOM>(notices[0].wParam);
    GlobalGetAtomNameA(atom, path, sizeof path);
    EXPECT_EQ(folder.file("tav0.KVC"), path);
    EXPECT_EQ(41, notices[0].lParam);
    GlobalDeleteAtom(atom);
    EXPECT_EQ("GIF8", fileText(whole->path)) << "the fetched file stays until it is released";
    EXPECT_EQ(nullptr, whole->file);
    EXPECT_EQ(1, whole->finished);
    EXPECT_TRUE(takePosted(viewer.window, VWM_FETCH_FAILED).empty());
}

TEST_F(StreamsTest, FetchEndingWithoutAViewerWindowPostsNothing) {
    // A null window would make the notice a message of the browser's own
    // thread, with an atom nobody deletes.
    ASSERT_EQ(nullptr, instance().viewerWindow);
    DownloadRecord* fetch = request(instance().fetches, KIND_FILE_FETCH, 41);
    NPStream stream;
    ASSERT_EQ(NPERR_NO_ERROR, open(stream, "http://x/t.gif", 4, fetch));
    write(stream, "GIF8");
    end(stream);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE))
        << "a message of the browser's thread, number " << msg.message;
    EXPECT_EQ(0, GlobalFindAtomA(fetch->path)) << "no atom is left for the fetched path";
    EXPECT_EQ("GIF8", fileText(fetch->path)) << "the fetch itself is kept for its release";
}

TEST_F(StreamsTest, FetchDoneToAViewerWindowThatIsGoneLeavesNoAtom) {
    HWND gone = CreateWindowExA(0, "STATIC", "gone", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    instance().viewerWindow = gone;
    DownloadRecord* fetch = request(instance().fetches, KIND_FILE_FETCH, 41);
    NPStream stream;
    ASSERT_EQ(NPERR_NO_ERROR, open(stream, "http://x/t.gif", 4, fetch));
    write(stream, "GIF8");
    end(stream);
    EXPECT_EQ(0, GlobalFindAtomA(fetch->path)) << "the notice could not go out: its atom is taken back";
}

TEST_F(StreamsTest, ReadKeepsItsFileUnlessClosedMeanwhile) {
    DownloadRecord* kept = request(instance().reads, KIND_URL_READ);
    DownloadRecord* closed = request(instance().reads, KIND_URL_READ);
    NPStream a, b;
    ASSERT_EQ(NPERR_NO_ERROR, open(a, "http://x/data.bin", 0, kept));
    ASSERT_EQ(NPERR_NO_ERROR, open(b, "http://x/data", 0, closed));
    EXPECT_EQ(folder.file("tav0.bin"), kept->path);
    EXPECT_EQ(folder.file("tav0.dat"), closed->path) << "a read without an extension gets a fixed one";
    write(a, "abcdef");
    write(b, "ghij");

    // The viewer closes the second read while its stream runs.
    instance().closedReads.adopt(instance().reads.unlink(closed->id));
    closed->closeAtEnd = 1;
    end(a);
    end(b);
    EXPECT_EQ(kept, instance().reads.find(1));
    ASSERT_NE(nullptr, kept->file) << "a read's file stays open to be read";
    EXPECT_EQ(1, kept->finished);
    char back[7] = {};
    fseek(kept->file, 0, SEEK_SET);
    EXPECT_EQ(6u, fread(back, 1, 6, kept->file));
    EXPECT_STREQ("abcdef", back);
    EXPECT_EQ(nullptr, instance().closedReads.head) << "the closed read is destroyed at its stream's end";
    EXPECT_EQ(std::vector<std::string>{"tav0.bin"}, folder.files());
}

TEST_F(StreamsTest, FailedRequestsEnd) {
    DownloadRecord* read = request(instance().reads, KIND_URL_READ);
    NPP_URLNotify(&embed.npp, "http://x/r", NPRES_DONE, read);
    EXPECT_EQ(0, read->finished);
    NPP_URLNotify(&embed.npp, "http://x/r", NPRES_NETWORK_ERR, read);
    EXPECT_EQ(1, read->finished);
    NPStream late;
    EXPECT_EQ(NPERR_GENERIC_ERROR, open(late, "http://x/r.bin", 0, read))
        << "an ended request takes no stream";

    // A read closed before any stream came is over when its request is.
    DownloadRecord* closed = request(instance().reads, KIND_URL_READ);
    instance().closedReads.adopt(instance().reads.unlink(closed->id));
    closed->closeAtEnd = 1;
    NPP_URLNotify(&embed.npp, "http://x/r", NPRES_NETWORK_ERR, closed);
    EXPECT_EQ(nullptr, instance().closedReads.head);
}

TEST_F(StreamsTest, RecordsThatAreGoneAreNeverTouched) {
    DownloadRecord* fetch = request(instance().fetches, KIND_FILE_FETCH, 5);
    NPStream stream;
    ASSERT_EQ(NPERR_NO_ERROR, open(stream, "http://x/t.gif", 10, fetch));
    write(stream, "GIF");
    delete instance().fetches.unlink(fetch->id); // as a cancel would, stream still pointing at it

    EXPECT_EQ(-1, write(stream, "more")) << "pdata of a destroyed record";
    EXPECT_EQ(NPERR_INVALID_PARAM, end(stream));
    NPP_URLNotify(&embed.npp, "http://x/t.gif", NPRES_NETWORK_ERR, fetch);
    NPStream again;
    EXPECT_EQ(NPERR_GENERIC_ERROR, open(again, "http://x/t.gif", 0, fetch))
        << "notifyData of a destroyed record";

    // A world given up by stopViewer while its stream still runs.
    NPStream worldStream;
    ASSERT_EQ(NPERR_NO_ERROR, open(worldStream, "http://x/w.kvw", 100));
    instance().stopViewer();
    EXPECT_EQ(-1, write(worldStream, "KVW"));
    EXPECT_EQ(NPERR_INVALID_PARAM, end(worldStream));
    EXPECT_TRUE(folder.files().empty());

    // Streams and instances that were never the plug-in's.
    NPStream foreign = {};
    foreign.pdata = &foreign;
    EXPECT_EQ(-1, write(foreign, "x"));
    EXPECT_EQ(NPERR_INVALID_PARAM, end(foreign));
    _NPP none = {};
    uint16 type;
    EXPECT_EQ(NPERR_INVALID_INSTANCE_ERROR, NPP_NewStream(&none, nullptr, &foreign, 0, &type));
    EXPECT_EQ(NPERR_INVALID_PARAM, NPP_NewStream(&embed.npp, nullptr, nullptr, 0, &type));
    EXPECT_EQ(-1, NPP_Write(&none, &foreign, 0, 1, const_cast<char*>("x")));
    EXPECT_EQ(NPERR_INVALID_PARAM, NPP_DestroyStream(&none, &foreign, NPRES_DONE));
}

TEST_F(StreamsTest, RefusedFileMeansARefusedStream) {
    // No temp folder: no file can be made, the stream is refused.
    SetEnvironmentVariableA("TMP", ("C:\\" + std::string(300, 'x')).c_str());
    Embed homeless;
    NPStream stream = {};
    stream.url = "http://x/w.kvw";
    uint16 type = 0;
    EXPECT_EQ(NPERR_GENERIC_ERROR, NPP_NewStream(&homeless.npp, nullptr, &stream, 0, &type));
    EXPECT_EQ(0, type) << "stype is left alone";
    EXPECT_EQ(homeless.instance().worldRecord, stream.pdata);
    EXPECT_EQ(-1, NPP_Write(&homeless.npp, &stream, 0, 3, const_cast<char*>("KVW")));
    EXPECT_EQ(NPERR_NO_ERROR, NPP_DestroyStream(&homeless.npp, &stream, NPRES_DONE));
    EXPECT_EQ(0, homeless.instance().worldComplete) << "a stream without a file counts as short";

    // A world of an earlier stream still held is given up when the next opens.
    NPStream first, second;
    ASSERT_EQ(NPERR_NO_ERROR, open(first, "http://x/a.kvw"));
    module.host.forgetCalls();
    ASSERT_EQ(NPERR_NO_ERROR, open(second, "http://x/b.wrl"));
    ASSERT_EQ(1u, module.host.callsTo("destroystream").size());
    EXPECT_EQ(&first, module.host.callsTo("destroystream")[0].stream);
    EXPECT_EQ(std::vector<std::string>{"temp.wrl"}, folder.files());
}
