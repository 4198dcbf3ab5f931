// The browser's stream callbacks: temp files, progress, the end of each kind
// of stream, failed requests, and streams for records that are gone.
#include <cstring>
#include <string>

#include "EmbedFixture.h"
#include "GdiRecorder.h"
#include "RealBrowser.h"
#include "viewer/protocol.h"

namespace {

class StreamsTest : public EmbedFixture {
  protected:
    // A viewer request's record, as the fetch and read services make them.
    DownloadRecord* request(RecordList& list, int32 kind, int32 requestId = 0) {
        DownloadRecord* record = new DownloadRecord(nullptr, kind, requestId);
        if (kind == KIND_URL_READ) record->closeAtEnd = 0;
        record->token = instance().newToken();
        list.add(record);
        return record;
    }
};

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
    // Small pieces are gathered before they reach the file.
    instance().worldRecord->flush();
    other.instance().worldRecord->flush();
    EXPECT_EQ("KVW first", textOf(folder.file("temp.kvw")));
    EXPECT_EQ("KVW second", textOf(folder.file("tav0.kvw")));
}

TEST_F(StreamsTest, ProgressCountsAnnouncedBytes) {
    NPStream stream;
    ASSERT_EQ(NPERR_NO_ERROR, open(stream, "http://x/w.kvw", 1000));
    std::string block(250, 'x');
    // Pieces are gathered; the one that completes the announced length
    // reaches the file at once, with what was gathered before it.
    struct Step {
        int32 percent;
        uint32 stored;
    };
    for (Step expected : {Step{25, 0}, Step{50, 0}, Step{75, 0}, Step{100, 1000}}) {
        EXPECT_EQ(250, write(stream, block));
        EXPECT_EQ(expected.percent, instance().progressPercent);
        EXPECT_EQ(expected.stored, instance().worldRecord->stored) << "at " << expected.percent << "%";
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
    EXPECT_EQ(0u, instance().worldRecord->stored) << "no piece is known to be the last one";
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
    instance().requestWorld("http://x/w.kvw");
    NPP_URLNotify(&embed.npp, "http://x/w.kvw", NPRES_NETWORK_ERR, nullptr);
    EXPECT_EQ(STATE_LOADING, instance().state) << "a page stream's failure draws nothing";
    EXPECT_EQ(0, recorder.calls);
    NPP_URLNotify(&embed.npp, "http://x/w.kvw", NPRES_NETWORK_ERR, reinterpret_cast<void*>(NOTIFY_WORLD));
    EXPECT_EQ(STATE_FAILED, instance().state);
    EXPECT_EQ(4u, recorder.drawn.size());
    instance().state = STATE_LOADING;
    NPP_URLNotify(&embed.npp, "http://x/w.kvw", NPRES_NETWORK_ERR, reinterpret_cast<void*>(NOTIFY_WORLD));
    EXPECT_EQ(STATE_LOADING, instance().state) << "a request has one notice: a second is no failure";
    NPP_URLNotify(nullptr, "x", NPRES_NETWORK_ERR, reinterpret_cast<void*>(NOTIFY_WORLD));
}

TEST_F(StreamsTest, FetchEndsWithOneNoticeOrNone) {
    RecordingWindow viewer(nullptr, 10, 10, false);
    instance().viewerWindow = viewer.window;
    DownloadRecord* whole = request(instance().fetches, KIND_FILE_FETCH, 41);
    DownloadRecord* part = request(instance().fetches, KIND_FILE_FETCH, 42);
    NPStream a, b;
    ASSERT_EQ(NPERR_NO_ERROR, open(a, "http://x/t.gif", 4, whole->notifyData()));
    ASSERT_EQ(NPERR_NO_ERROR, open(b, "http://x/u.gif", 4, part->notifyData()));
    EXPECT_EQ(folder.file("tav0.KVC"), whole->path);
    EXPECT_EQ(folder.file("tav1.KVC"), part->path);
    write(a, "GIF8");
    write(b, "GI");
    end(a);
    end(b);
    auto notices = takePosted(viewer.window, VWM_FETCH_DONE);
    ASSERT_EQ(1u, notices.size()) << "only the whole fetch is done";
    char path[256] = {};
    ATOM atom = static_cast<ATOM>(notices[0].wParam);
    GlobalGetAtomNameA(atom, path, sizeof path);
    EXPECT_EQ(folder.file("tav0.KVC"), path);
    EXPECT_EQ(41, notices[0].lParam);
    GlobalDeleteAtom(atom);
    EXPECT_EQ("GIF8", textOf(whole->path)) << "the fetched file stays until it is released";
    EXPECT_EQ(nullptr, whole->file);
    EXPECT_TRUE(whole->finished());
    auto failed = takePosted(viewer.window, VWM_FETCH_FAILED);
    ASSERT_EQ(1u, failed.size()) << "the short fetch has failed";
    EXPECT_EQ(2u, failed[0].wParam);
    EXPECT_EQ(42, failed[0].lParam);
    NPP_URLNotify(&embed.npp, "http://x/t.gif", NPRES_DONE, whole->notifyData());
    NPP_URLNotify(&embed.npp, "http://x/u.gif", NPRES_NETWORK_ERR, part->notifyData());
    EXPECT_TRUE(takePosted(viewer.window, VWM_FETCH_DONE).empty()) << "one notice per fetch";
    EXPECT_TRUE(takePosted(viewer.window, VWM_FETCH_FAILED).empty()) << "one notice per fetch";
}

TEST_F(StreamsTest, FetchEndingWithoutAViewerWindowPostsNothing) {
    // A null window would make the notice a message of the browser's own
    // thread, with an atom nobody deletes.
    ASSERT_EQ(nullptr, instance().viewerWindow);
    DownloadRecord* fetch = request(instance().fetches, KIND_FILE_FETCH, 41);
    NPStream stream;
    ASSERT_EQ(NPERR_NO_ERROR, open(stream, "http://x/t.gif", 4, fetch->notifyData()));
    write(stream, "GIF8");
    end(stream);
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE))
        << "a message of the browser's thread, number " << msg.message;
    EXPECT_EQ(0, GlobalFindAtomA(fetch->path)) << "no atom is left for the fetched path";
    EXPECT_EQ("GIF8", textOf(fetch->path)) << "the fetch itself is kept for its release";
}

TEST_F(StreamsTest, FetchDoneToAViewerWindowThatIsGoneLeavesNoAtom) {
    HWND gone = CreateWindowExA(0, "STATIC", "gone", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    instance().viewerWindow = gone;
    DownloadRecord* fetch = request(instance().fetches, KIND_FILE_FETCH, 41);
    NPStream stream;
    ASSERT_EQ(NPERR_NO_ERROR, open(stream, "http://x/t.gif", 4, fetch->notifyData()));
    write(stream, "GIF8");
    end(stream);
    EXPECT_EQ(0, GlobalFindAtomA(fetch->path)) << "the notice could not go out: its atom is taken back";
}

TEST_F(StreamsTest, ReadKeepsItsFileUnlessClosedMeanwhile) {
    DownloadRecord* kept = request(instance().reads, KIND_URL_READ);
    DownloadRecord* closed = request(instance().reads, KIND_URL_READ);
    NPStream a, b;
    ASSERT_EQ(NPERR_NO_ERROR, open(a, "http://x/data.bin", 0, kept->notifyData()));
    ASSERT_EQ(NPERR_NO_ERROR, open(b, "http://x/data", 0, closed->notifyData()));
    EXPECT_EQ(folder.file("tav0.bin"), kept->path);
    EXPECT_EQ(folder.file("tav0.dat"), closed->path) << "a read without an extension gets a fixed one";
    write(a, "abcdef");
    write(b, "ghij");

    // The viewer closes the second read while its stream runs.
    instance().advanceRecord(instance().reads.unlink(closed->id), EVENT_RELEASED);
    end(a);
    end(b);
    EXPECT_EQ(kept, instance().reads.find(1));
    ASSERT_NE(nullptr, kept->file) << "a read's file stays open to be read";
    EXPECT_TRUE(kept->finished());
    EXPECT_EQ("abcdef", textOf(kept->path));
    EXPECT_EQ(nullptr, instance().awaitingBrowser.head) << "the closed read is destroyed at its stream's end";
    EXPECT_EQ(std::vector<std::string>{"tav0.bin"}, folder.files());
}

TEST_F(StreamsTest, FailedRequestsEnd) {
    // A notice before the stream's end changes nothing: the end still comes.
    DownloadRecord* streaming = request(instance().reads, KIND_URL_READ);
    NPStream running;
    ASSERT_EQ(NPERR_NO_ERROR, open(running, "http://x/s.bin", 0, streaming->notifyData()));
    NPP_URLNotify(&embed.npp, "http://x/s", NPRES_NETWORK_ERR, streaming->notifyData());
    EXPECT_EQ(RECORD_STREAMING, streaming->state);

    // A notice with no stream before it ends the request, whatever its reason.
    for (NPReason reason : {NPRES_NETWORK_ERR, NPRES_DONE}) {
        SCOPED_TRACE(reason);
        DownloadRecord* read = request(instance().reads, KIND_URL_READ);
        NPP_URLNotify(&embed.npp, "http://x/r", reason, read->notifyData());
        EXPECT_TRUE(read->finished());
        NPStream late;
        EXPECT_EQ(NPERR_GENERIC_ERROR, open(late, "http://x/r.bin", 0, read->notifyData()))
            << "an ended request takes no stream";
        EXPECT_EQ(nullptr, late.pdata);
    }

    // A read closed before any stream came is over when its request is.
    DownloadRecord* closed = request(instance().reads, KIND_URL_READ);
    instance().advanceRecord(instance().reads.unlink(closed->id), EVENT_RELEASED);
    EXPECT_EQ(closed, instance().awaitingBrowser.head);
    NPP_URLNotify(&embed.npp, "http://x/r", NPRES_NETWORK_ERR, closed->notifyData());
    EXPECT_EQ(nullptr, instance().awaitingBrowser.head);
}

TEST_F(StreamsTest, RecordsThatAreGoneAreNeverTouched) {
    DownloadRecord* fetch = request(instance().fetches, KIND_FILE_FETCH, 5);
    void* token = fetch->notifyData();
    NPStream stream;
    ASSERT_EQ(NPERR_NO_ERROR, open(stream, "http://x/t.gif", 10, token));
    write(stream, "GIF");
    delete instance().fetches.unlink(fetch->id); // stream still pointing at it

    EXPECT_EQ(-1, write(stream, "more")) << "pdata of a destroyed record";
    EXPECT_EQ(NPERR_INVALID_PARAM, end(stream));
    NPP_URLNotify(&embed.npp, "http://x/t.gif", NPRES_NETWORK_ERR, token);
    NPStream again;
    EXPECT_EQ(NPERR_GENERIC_ERROR, open(again, "http://x/t.gif", 0, token))
        << "the token of a destroyed record";

    // A world given up by stopViewer while its stream still runs.
    NPStream worldStream;
    ASSERT_EQ(NPERR_NO_ERROR, open(worldStream, "http://x/w.kvw", 100));
    instance().stopViewer();
    EXPECT_TRUE(folder.files().empty()) << "the given-up world's file goes at once";
    EXPECT_EQ(-1, write(worldStream, "KVW"));
    EXPECT_EQ(NPERR_NO_ERROR, end(worldStream)) << "the browser's last word for it";
    EXPECT_EQ(nullptr, instance().awaitingBrowser.head);
    EXPECT_EQ(NPERR_INVALID_PARAM, end(worldStream)) << "its record is gone";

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
    stream.pdata = &stream;
    EXPECT_EQ(NPERR_GENERIC_ERROR, NPP_NewStream(&homeless.npp, nullptr, &stream, 0, &type));
    EXPECT_EQ(0, type) << "stype is left alone";
    EXPECT_EQ(nullptr, stream.pdata) << "the browser frees a refused stream: no link is left to it";
    ASSERT_NE(nullptr, homeless.instance().worldRecord);
    EXPECT_EQ(nullptr, homeless.instance().worldRecord->stream);
    EXPECT_TRUE(homeless.instance().worldRecord->finished());
    EXPECT_EQ(-1, NPP_Write(&homeless.npp, &stream, 0, 3, const_cast<char*>("KVW")));
    EXPECT_EQ(NPERR_INVALID_PARAM, NPP_DestroyStream(&homeless.npp, &stream, NPRES_DONE));
    EXPECT_EQ(0, homeless.instance().worldComplete);

    // A world of an earlier stream still held is given up when the next opens.
    NPStream first, second;
    ASSERT_EQ(NPERR_NO_ERROR, open(first, "http://x/a.kvw"));
    module.host.forgetCalls();
    ASSERT_EQ(NPERR_NO_ERROR, open(second, "http://x/b.wrl"));
    ASSERT_EQ(1u, module.host.callsTo("destroystream").size());
    EXPECT_EQ(&first, module.host.callsTo("destroystream")[0].stream);
    EXPECT_EQ(std::vector<std::string>{"temp.wrl"}, folder.files());
}

// World streams against a browser that behaves as real browsers do.
namespace {

class RealBrowserWorlds : public RealBrowserFixture {};

} // namespace

TEST_F(RealBrowserWorlds, ALateStreamOfAReplacedWorldReplacesNothing) {
    // A script asks for one world, then for another, before the first came.
    instance().requestWorld("http://x/first.kvw");
    instance().stopViewer();
    instance().requestWorld("worlds/second.kvw");
    // The browser makes the relative URL absolute; the newer world arrives first.
    NPStream* second = module.host.openStream(&embed.npp, "http://x/worlds/second.kvw",
                                              reinterpret_cast<void*>(NOTIFY_WORLD), true, 100);
    ASSERT_NE(nullptr, second);
    module.host.writeStream(second, "KVW");
    DownloadRecord* wanted = instance().worldRecord;
    EXPECT_EQ(nullptr, module.host.openStream(&embed.npp, "http://x/first.kvw",
                                              reinterpret_cast<void*>(NOTIFY_WORLD), true, 100))
        << "the replaced world's late stream is refused";
    EXPECT_EQ(wanted, instance().worldRecord);
    EXPECT_EQ(second, instance().worldRecord->stream);
    EXPECT_NE(STATE_FAILED, instance().state) << "the replaced request's failure is not the embed's";
    EXPECT_EQ(3, instance().progressPercent);
    NPStream* page = module.host.openStream(&embed.npp, "http://x/page.kvw", nullptr, false, 100);
    EXPECT_EQ(nullptr, page) << "the page's own world, coming after a script's request, is late too";
    EXPECT_EQ(wanted, instance().worldRecord);
}

TEST_F(RealBrowserWorlds, AWorldThePlugInAbortsItselfIsNoFailure) {
    // A script's world streams; a new page world stream and then a stop abort it.
    instance().requestWorld("http://x/a.kvw");
    NPStream* first = module.host.openStream(&embed.npp, "http://x/a.kvw",
                                             reinterpret_cast<void*>(NOTIFY_WORLD), true, 100);
    ASSERT_NE(nullptr, first);
    module.host.writeStream(first, "KVW");
    GdiRecorder recorder;
    instance().stopViewer();
    EXPECT_FALSE(module.host.isOpen(first)) << "ended from inside NPN_DestroyStream";
    EXPECT_EQ(0, recorder.calls) << "no failure mark for its NPRES_USER_BREAK notice";
    EXPECT_EQ(STATE_LOADING, instance().state);
    EXPECT_EQ(nullptr, instance().awaitingBrowser.head) << "the record went with the stream's end";
    EXPECT_TRUE(folder.files().empty());

    // The next request fails for real: that is the embed's failure.
    instance().requestWorld("http://x/b.kvw");
    module.host.notify(&embed.npp, "http://x/b.kvw", NPRES_NETWORK_ERR,
                       reinterpret_cast<void*>(NOTIFY_WORLD));
    EXPECT_EQ(STATE_FAILED, instance().state);
}

TEST_F(RealBrowserWorlds, AReadyReportDuringTheWorldStreamEndsItAsNoFailure) {
    // The viewer reports ready while a script's world still streams.
    instance().requestWorld("http://x/a.kvw");
    NPStream* stream = module.host.openStream(&embed.npp, "http://x/a.kvw",
                                              reinterpret_cast<void*>(NOTIFY_WORLD), true, 100);
    ASSERT_NE(nullptr, stream);
    module.host.writeStream(stream, "KVW");
    EXPECT_EQ(0, send(PWM_VIEWER_READY, reinterpret_cast<WPARAM>(viewer.window), 0));
    EXPECT_EQ(STATE_RUNNING, instance().state);
    EXPECT_EQ(nullptr, instance().worldRecord);
    EXPECT_FALSE(module.host.isOpen(stream)) << "the world stream is aborted";
    // A browser whose stream was left running writes on; a refused write
    // makes it end the stream with an error and report the failed request.
    if (module.host.isOpen(stream)) module.host.writeStream(stream, "more of the world");
    EXPECT_EQ(STATE_RUNNING, instance().state) << "the running embed is not marked failed";
    EXPECT_EQ(nullptr, instance().awaitingBrowser.head) << "the record went with the stream's end";
    EXPECT_TRUE(folder.files().empty());
}

TEST_F(RealBrowserWorlds, AScriptsWorldArrivesInEitherOrder) {
    // Not a world (no magic): complete, the launch refuses it, the embed fails.
    for (Delivery delivery : {Delivery::AT_ONCE, Delivery::LATER}) {
        SCOPED_TRACE(deliveryName(delivery));
        Embed other;
        NPWindow otherWindow = browser.npWindow();
        other.setWindow(otherWindow);
        module.host.delivery = delivery;
        module.host.resources["http://x/set.kvw"].bytes = "KVX, no world";
        other.instance().requestWorld("http://x/set.kvw");
        pumpMessages();
        module.host.deliverPending();
        EXPECT_EQ(1, other.instance().worldComplete);
        EXPECT_STREQ("http://x/set.kvw", other.instance().worldUrl);
        EXPECT_EQ(STATE_FAILED, other.instance().state) << "complete, but not a world";
        EXPECT_TRUE(module.host.openStreams(&other.npp).empty());
    }
}

TEST_F(RealBrowserWorlds, ARedirectedWorldIsTakenUnlessAReplacedOneMayStillCome) {
    void* world = reinterpret_cast<void*>(NOTIFY_WORLD);
    // Nothing replaced: a URL the browser changed is the wanted world's.
    instance().requestWorld("http://x/a.kvw");
    NPStream* moved = module.host.openStream(&embed.npp, "http://mirror.x/a2.kvw", world, true, 10);
    ASSERT_NE(nullptr, moved);
    EXPECT_EQ(moved, instance().worldRecord->stream);
    module.host.endStream(moved, NPRES_NETWORK_ERR);

    // A replaced request has not had its last word: only the wanted URL is taken.
    instance().requestWorld("http://x/b.kvw");
    instance().stopViewer();
    instance().requestWorld("http://x/c.kvw");
    EXPECT_EQ(nullptr, module.host.openStream(&embed.npp, "http://mirror.x/b2.kvw", world, true, 10));
    NPStream* wanted = module.host.openStream(&embed.npp, "http://x/c.kvw", world, true, 10);
    ASSERT_NE(nullptr, wanted);
    EXPECT_EQ(wanted, instance().worldRecord->stream);
}
