// The viewer's fetches and reads through the plug-in window: ids, notices,
// cancels and closes, block reads through the shared section and byte reads.
#include <cstring>
#include <functional>
#include <set>
#include <string>

#include "EmbedFixture.h"
#include "ImportPatch.h"
#include "ReadingEmbed.h"
#include "RealBrowser.h"
#include "viewer/Sections.h"
#include "viewer/protocol.h"

namespace {

class ViewerDownloadsTest : public ViewerRequestFixture {
  protected:
    // The stream the browser opens for the request just made.
    NPError streamFor(NPStream& stream, const char* url, uint32 end = 0) {
        return open(stream, url, end, module.host.callsTo("geturlnotify").back().notifyData);
    }
};

// The viewer's side of a block read: a named section it creates and keeps.
class ViewerSection {
  public:
    ViewerSection(const char* name, DWORD size) {
        section = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
        view = static_cast<char*>(MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, size));
        memset(view, '.', size);
    }
    ~ViewerSection() {
        UnmapViewOfFile(view);
        CloseHandle(section);
    }
    std::string bytes(size_t count) const { return std::string(view, count); }
    HANDLE section;
    char* view;
};

std::string pattern(size_t size, size_t from = 0) {
    std::string bytes;
    for (size_t i = from; i < from + size; ++i)
        bytes += static_cast<char>('A' + i % 23);
    return bytes;
}

} // namespace

TEST_F(ViewerDownloadsTest, FetchAndReadIdsAreSeparateSequences) {
    EXPECT_EQ(1, fetch("http://x/a.gif", 100));
    EXPECT_EQ(1, openRead("http://x/r.bin"));
    EXPECT_EQ(2, fetch("http://x/b.gif", 101));
    EXPECT_EQ(2, openRead("http://x/s.bin"));
    auto requests = module.host.callsTo("geturlnotify");
    ASSERT_EQ(4u, requests.size());
    EXPECT_EQ("http://x/a.gif", requests[0].url);
    EXPECT_TRUE(requests[0].targetNull);
    EXPECT_EQ(instance().fetches.find(1)->notifyData(), requests[0].notifyData);
    EXPECT_EQ(instance().reads.find(1)->notifyData(), requests[1].notifyData);
    std::set<void*> tokens;
    for (const BrowserCall& call : requests)
        tokens.insert(call.notifyData);
    EXPECT_EQ(4u, tokens.size()) << "every request has a token of its own";
    EXPECT_EQ(0u, tokens.count(nullptr) + tokens.count(reinterpret_cast<void*>(NOTIFY_WORLD)))
        << "no request token looks like a world's";
    EXPECT_EQ(100, instance().fetches.find(1)->requestId);
    EXPECT_EQ(0, instance().reads.find(1)->closeAtEnd);
    EXPECT_TRUE(takePosted(viewer.window, VWM_FETCH_FAILED).empty());
}

TEST_F(ViewerDownloadsTest, RefusedFetchWithoutAViewerWindowPostsNothing) {
    instance().viewerWindow = nullptr;
    module.host.getURLNotifyResult = NPERR_INVALID_URL;
    EXPECT_EQ(1, fetch("http://x/a.gif", 100));
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE))
        << "a message of the browser's thread, number " << msg.message;
}

TEST_F(ViewerDownloadsTest, FetchDoneThenReleasedByCancel) {
    int32 id = fetch("http://x/t.gif", 41);
    NPStream stream;
    ASSERT_EQ(NPERR_NO_ERROR, streamFor(stream, "http://x/t.gif", 4));
    write(stream, "GIF8");
    end(stream);
    auto done = takePosted(viewer.window, VWM_FETCH_DONE);
    ASSERT_EQ(1u, done.size());
    char path[256] = {};
    GlobalGetAtomNameA(static_cast<ATOM>(done[0].wParam), path, sizeof path);
    GlobalDeleteAtom(static_cast<ATOM>(done[0].wParam));
    EXPECT_EQ(41, done[0].lParam);
    EXPECT_EQ(folder.file("tav0.KVC"), path);
    EXPECT_TRUE(folder.exists("tav0.KVC"));
    EXPECT_EQ(0, send(PWM_CANCEL_FETCH, 0, id));
    EXPECT_FALSE(folder.exists("tav0.KVC")) << "the posted path stops existing";
    EXPECT_EQ(0, send(PWM_CANCEL_FETCH, 0, id)) << "an id no longer held";
    EXPECT_EQ(0, send(PWM_CANCEL_FETCH, 0, 77)) << "an id never given";
}

TEST_F(ViewerDownloadsTest, RefusedFetchIsReportedAtOnce) {
    struct RefusalCase {
        const char* name;
        uint16 version;
        NPError browserAnswer;
        size_t asked;
    };
    const RefusalCase cases[] = {
        {"a browser of minor version 8", 0x0008, NPERR_NO_ERROR, 0},
        {"a browser that refuses", 0x000B, NPERR_INVALID_URL, 1},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        module.host.funcs.version = c.version;
        module.host.getURLNotifyResult = c.browserAnswer;
        module.host.forgetCalls();
        int32 id = fetch("http://x/t.gif", 9);
        EXPECT_EQ(c.asked, module.host.callsTo("geturlnotify").size());
        auto failed = takePosted(viewer.window, VWM_FETCH_FAILED);
        ASSERT_EQ(1u, failed.size());
        EXPECT_EQ(2u, failed[0].wParam);
        EXPECT_EQ(9, failed[0].lParam);
        EXPECT_NE(nullptr, instance().fetches.find(id)) << "kept until cancelled";
        send(PWM_CANCEL_FETCH, 0, id);
    }
}

TEST_F(ViewerDownloadsTest, CancelDuringTheStream) {
    // A browser that reports the aborted stream's end at once.
    module.host.onCall = [&](const BrowserCall& call) {
        if (call.name == "destroystream") NPP_DestroyStream(call.instance, call.stream, call.reason);
    };
    int32 id = fetch("http://x/t.gif", 1);
    void* record = module.host.callsTo("geturlnotify").back().notifyData;
    NPStream stream;
    streamFor(stream, "http://x/t.gif", 100);
    write(stream, "GIF");
    module.host.forgetCalls();
    send(PWM_CANCEL_FETCH, 0, id);
    module.host.onCall = nullptr;
    auto aborts = module.host.callsTo("destroystream");
    ASSERT_EQ(1u, aborts.size());
    EXPECT_EQ(&stream, aborts[0].stream);
    EXPECT_EQ(NPRES_USER_BREAK, aborts[0].reason);
    EXPECT_TRUE(folder.files().empty());
    EXPECT_EQ(-1, write(stream, "more")) << "the cancelled fetch is not touched";
    NPP_URLNotify(&embed.npp, "http://x/t.gif", NPRES_USER_BREAK, record);
    EXPECT_TRUE(takePosted(viewer.window, VWM_FETCH_DONE).empty());
}

TEST_F(ViewerDownloadsTest, BlocksOfARunningAndAnEndedRead) {
    for (int i = 0; i < 3; ++i)
        openRead("http://x/r" + std::to_string(i) + ".bin");
    NPStream stream;
    ASSERT_EQ(NPERR_NO_ERROR, streamFor(stream, "http://x/r2.bin"));
    std::string data = pattern(1000);
    write(stream, data);

    ViewerSection section("URLRead:3", 1000);
    EXPECT_EQ(400, block("4 100 3"));
    EXPECT_EQ(data.substr(0, 400), section.bytes(400));
    EXPECT_EQ(400u, instance().reads.find(3)->readOffset);
    EXPECT_EQ(600, block("1 1000 3"));
    EXPECT_EQ(data.substr(400, 600), section.bytes(600)) << "each block starts at the section's start";
    EXPECT_EQ(-1, block("1 10 3")) << "caught up while the stream runs";
    EXPECT_EQ(-2, byte(3));
    end(stream);
    EXPECT_EQ(0, block("1 10 3")) << "every byte served and the read ended";
    EXPECT_EQ(-1, byte(3));

    // Requests that ask for nothing, or for a read nobody has.
    for (const char* numbers : {"0 10 3", "10 0 3", "4", "", "x y z", "4 100 9"})
        EXPECT_EQ(0, block(numbers)) << '"' << numbers << '"';
    EXPECT_EQ(-1, byte(9));
}

TEST_F(ViewerDownloadsTest, BlockNumbersAndSectionNames) {
    for (int i = 0; i < 26; ++i)
        openRead("http://x/r.bin");
    NPStream five, twentySix;
    open(five, "http://x/r.bin", 0, instance().reads.find(5)->notifyData());
    open(twentySix, "http://x/r.bin", 0, instance().reads.find(26)->notifyData());
    std::string data = pattern(100);
    write(five, data);
    write(twentySix, data);

    struct NumbersCase {
        const char* numbers;
        const char* section;
        int32 copied;
        size_t from;
    };
    const NumbersCase cases[] = {
        {"010 2 5", "URLRead:5", 16, 0},        // octal 010 is 8
        {"0x10 1 5", "URLRead:5", 16, 16},      // hexadecimal 0x10 is 16
        {"  2    8   5 ", "URLRead:5", 16, 32}, // runs of blanks
        {"4 4 26", "URLRead:1a", 16, 0},        // the id in lower-case hexadecimal
        {"4 4 0x1a", "URLRead:1a", 16, 16},
    };
    for (const NumbersCase& c : cases) {
        SCOPED_TRACE(c.numbers);
        ViewerSection section(c.section, 16);
        EXPECT_EQ(c.copied, block(c.numbers));
        EXPECT_EQ(data.substr(c.from, 16), section.bytes(16));
    }
}

TEST_F(ViewerDownloadsTest, BytesAreNeverMistakenForStates) {
    openRead("http://x/r.bin");
    NPStream stream;
    streamFor(stream, "http://x/r.bin");
    write(stream, std::string("\xFF\xFE\x00\x01", 4));
    EXPECT_EQ(255, byte(1));
    EXPECT_EQ(254, byte(1));
    EXPECT_EQ(0, byte(1));
    EXPECT_EQ(1, byte(1));
    EXPECT_EQ(-2, byte(1));
}

TEST_F(ViewerDownloadsTest, ReadsAndAppendsInterleaved) {
    openRead("http://x/r.bin");
    NPStream stream;
    streamFor(stream, "http://x/r.bin");
    std::string all = pattern(300), served;
    ViewerSection section("URLRead:1", 64);
    for (size_t at = 0; at < all.size(); at += 30) {
        write(stream, all.substr(at, 30));
        int32 b = byte(1);
        ASSERT_GE(b, 0);
        served += static_cast<char>(b);
        int32 copied = block("1 20 1");
        ASSERT_EQ(20, copied);
        served += section.bytes(20);
    }
    end(stream);
    for (int32 copied; (copied = block("1 64 1")) > 0;)
        served += section.bytes(copied);
    EXPECT_EQ(all, served) << "every byte served once, in order";
    DownloadRecord* record = instance().reads.find(1);
    EXPECT_EQ(300u, GetFileSize(record->file, nullptr)) << "appends always landed at the end";
}

TEST_F(ViewerDownloadsTest, CloseCases) {
    // Closed after its end: gone at once with its file.
    int32 ended = openRead("http://x/a.bin");
    NPStream a;
    streamFor(a, "http://x/a.bin");
    write(a, "abc");
    end(a);
    EXPECT_TRUE(folder.exists("tav0.bin"));
    EXPECT_EQ(0, send(PWM_URL_READ_CLOSE, 0, ended));
    EXPECT_FALSE(folder.exists("tav0.bin"));
    EXPECT_EQ(-1, send(PWM_URL_READ_CLOSE, 0, ended)) << "no read has that id any more";
    EXPECT_EQ(-1, send(PWM_URL_READ_CLOSE, 0, 99));

    // Closed while its stream runs: the stream is aborted, and the record
    // lives until the stream's end, which destroys it.
    int32 running = openRead("http://x/b.bin");
    NPStream b;
    streamFor(b, "http://x/b.bin", 100);
    write(b, "abc");
    module.host.forgetCalls();
    EXPECT_EQ(0, send(PWM_URL_READ_CLOSE, 0, running));
    ASSERT_EQ(1u, module.host.callsTo("destroystream").size());
    EXPECT_EQ(NPRES_USER_BREAK, module.host.callsTo("destroystream")[0].reason);
    EXPECT_EQ(-1, byte(running));
    EXPECT_FALSE(folder.exists("tav0.bin")) << "nothing will read the file";
    EXPECT_NE(nullptr, instance().awaitingBrowser.head) << "the record awaits its stream's end";
    EXPECT_EQ(-1, write(b, "def")) << "what still arrives is refused";
    EXPECT_EQ(NPERR_NO_ERROR, end(b, NPRES_USER_BREAK));
    EXPECT_TRUE(folder.files().empty());
    EXPECT_EQ(nullptr, instance().awaitingBrowser.head);

    // The same with a browser that reports the end at once.
    module.host.onCall = [&](const BrowserCall& call) {
        if (call.name == "destroystream") NPP_DestroyStream(call.instance, call.stream, call.reason);
    };
    int32 third = openRead("http://x/c.bin");
    NPStream c;
    streamFor(c, "http://x/c.bin", 100);
    write(c, "abc");
    send(PWM_URL_READ_CLOSE, 0, third);
    module.host.onCall = nullptr;
    EXPECT_TRUE(folder.files().empty());
    EXPECT_EQ(nullptr, instance().awaitingBrowser.head);
}

TEST_F(ViewerDownloadsTest, ReadsWhoseRequestNeverBringsAStream) {
    // Refused at once: the read has ended, then it is gone at once when closed.
    module.host.getURLNotifyResult = NPERR_INVALID_URL;
    int32 refused = openRead("http://x/a.bin");
    EXPECT_EQ(-1, byte(refused)) << "end of data, not no data yet";
    EXPECT_EQ(0, block("1 1 1")) << "end of data, not no data yet";
    send(PWM_URL_READ_CLOSE, 0, refused);
    EXPECT_EQ(nullptr, instance().awaitingBrowser.head);

    // Closed before its stream came, then failed by the browser.
    module.host.getURLNotifyResult = NPERR_NO_ERROR;
    int32 waiting = openRead("http://x/b.bin");
    void* record = module.host.callsTo("geturlnotify").back().notifyData;
    send(PWM_URL_READ_CLOSE, 0, waiting);
    EXPECT_NE(nullptr, instance().awaitingBrowser.head) << "a stream may still come";
    NPP_URLNotify(&embed.npp, "http://x/b.bin", NPRES_NETWORK_ERR, record);
    EXPECT_EQ(nullptr, instance().awaitingBrowser.head);
}

// The same services against a browser that behaves as real browsers do:
// streams delivered inside the request or later, ended from inside
// NPN_DestroyStream, refused streams freed at once, freed addresses reused.
namespace {

class RealBrowserDownloads : public RealBrowserFixture {};

const Delivery BOTH_ORDERS[] = {Delivery::AT_ONCE, Delivery::LATER};

} // namespace

TEST_F(RealBrowserDownloads, EveryFetchGetsExactlyOneNotice) {
    struct FetchCase {
        const char* name;
        Resource resource;
        bool done;
    };
    Resource whole, brokenOff, failing, refused, unannounced;
    whole.bytes = brokenOff.bytes = unannounced.bytes = "GIF89a-bytes";
    whole.chunk = 5;
    brokenOff.cut = 4;
    failing.failure = NPRES_NETWORK_ERR;
    refused.refusal = NPERR_INVALID_URL;
    unannounced.announced = false;
    const FetchCase cases[] = {
        {"complete", whole, true},
        {"without an announced length", unannounced, true},
        {"broken off after 4 bytes", brokenOff, false},
        {"failed before any data", failing, false},
        {"refused at once", refused, false},
        {"a URL the network does not know", Resource(), false},
    };
    for (Delivery delivery : BOTH_ORDERS) {
        module.host.delivery = delivery;
        for (const FetchCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + deliveryName(delivery));
            std::string url = std::string("http://x/") + (c.resource.bytes.empty() && !c.resource.refusal &&
                                                                  c.resource.failure == NPRES_DONE
                                                              ? "unknown.gif"
                                                              : "t.gif");
            module.host.resources.clear();
            if (url != "http://x/unknown.gif") module.host.resources[url] = c.resource;
            int32 id = fetch(url, 77);
            deliver();
            std::vector<Notice> heard = notices();
            ASSERT_EQ(1u, heard.size()) << "one notice, DONE or FAILED";
            EXPECT_EQ(77, heard[0].requestId);
            EXPECT_EQ(c.done ? VWM_FETCH_DONE : VWM_FETCH_FAILED, heard[0].message);
            if (c.done) {
                EXPECT_EQ(folder.file("tav0.KVC"), heard[0].path);
                EXPECT_EQ(c.resource.bytes, textOf(heard[0].path));
            }
            EXPECT_TRUE(module.host.openStreams(&embed.npp).empty());
            send(PWM_CANCEL_FETCH, 0, id);
            EXPECT_TRUE(folder.files().empty());
            EXPECT_TRUE(notices().empty()) << "nothing more for a released fetch";
        }
    }
}

TEST_F(RealBrowserDownloads, ReadsEndWhenTheirRequestDoes) {
    struct ReadCase {
        const char* name;
        Resource resource;
        std::string served;
    };
    Resource whole, brokenOff, failing, refused;
    whole.bytes = brokenOff.bytes = "abcdefgh";
    whole.chunk = 3;
    brokenOff.cut = 5;
    failing.failure = NPRES_NETWORK_ERR;
    refused.refusal = NPERR_INVALID_URL;
    const ReadCase cases[] = {
        {"complete", whole, "abcdefgh"},
        {"broken off after 5 bytes", brokenOff, "abcde"},
        {"failed before any data", failing, ""},
        {"refused at once", refused, ""},
    };
    for (Delivery delivery : BOTH_ORDERS) {
        module.host.delivery = delivery;
        for (const ReadCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + deliveryName(delivery));
            module.host.resources["http://x/r.bin"] = c.resource;
            int32 id = openRead("http://x/r.bin");
            deliver();
            std::string served;
            for (int32 b; (b = byte(id)) >= 0;)
                served += static_cast<char>(b);
            EXPECT_EQ(c.served, served);
            EXPECT_EQ(-1, byte(id)) << "end of data, never no data yet";
            EXPECT_EQ(0, block("1 10 " + std::to_string(id))) << "end of data, never no data yet";
            EXPECT_EQ(0, send(PWM_URL_READ_CLOSE, 0, id));
            EXPECT_TRUE(folder.files().empty());
            EXPECT_EQ(nullptr, instance().awaitingBrowser.head);
        }
    }
}

TEST_F(RealBrowserDownloads, LettingGoSurvivesTheBrowserEndingTheStreamInside) {
    // The browser ends the stream, and notifies, inside NPN_DestroyStream.
    enum LetGo { CANCEL_FETCH, CLOSE_READ, STOP_VIEWER, NEW_WORLD, DESTROY };
    struct LetGoCase {
        const char* name;
        LetGo action;
    };
    const LetGoCase cases[] = {
        {"the viewer cancels the fetch", CANCEL_FETCH},
        {"the viewer closes the read", CLOSE_READ},
        {"the world is given up", STOP_VIEWER},
        {"a new world stream replaces the world", NEW_WORLD},
        {"the embed ends", DESTROY},
    };
    for (const LetGoCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!embed.npp.pdata) {
            ASSERT_EQ(NPERR_NO_ERROR, NPP_New(nullptr, &embed.npp, NP_EMBED, 0, nullptr, nullptr, nullptr));
            embed.setWindow(window);
        }
        instance().viewerWindow = viewer.window;
        NPStream* world = module.host.openStream(&embed.npp, "http://x/w.kvw", nullptr, false, 100);
        ASSERT_NE(nullptr, world);
        module.host.writeStream(world, "KVW");
        int32 f = fetch("http://x/f.gif", 5);
        NPStream* fetchStream =
            module.host.openStream(&embed.npp, "http://x/f.gif", lastNotifyData(), true, 100);
        int32 r = openRead("http://x/r.bin");
        NPStream* readStream =
            module.host.openStream(&embed.npp, "http://x/r.bin", lastNotifyData(), true, 100);
        ASSERT_TRUE(fetchStream && readStream);
        module.host.writeStream(fetchStream, "GIF");
        module.host.writeStream(readStream, "abc");
        NPStream* letGo = world;
        switch (c.action) {
        case CANCEL_FETCH:
            letGo = fetchStream;
            send(PWM_CANCEL_FETCH, 0, f);
            break;
        case CLOSE_READ:
            letGo = readStream;
            send(PWM_URL_READ_CLOSE, 0, r);
            break;
        case STOP_VIEWER:
            instance().stopViewer();
            break;
        case NEW_WORLD:
            ASSERT_NE(nullptr, module.host.openStream(&embed.npp, "http://x/v.kvw", nullptr, false, 100));
            EXPECT_EQ(folder.file("temp.kvw"), instance().worldRecord->path) << "the new world has the name";
            break;
        case DESTROY:
            module.host.destroyInstance(&embed.npp);
            EXPECT_TRUE(module.host.openStreams(&embed.npp).empty()) << "the embed's streams end with it";
            break;
        }
        EXPECT_FALSE(module.host.isOpen(letGo)) << "the stream let go of is ended";
        // The other streams still run, and end, untouched by what came before.
        for (NPStream* stream : module.host.openStreams(&embed.npp)) {
            module.host.writeStream(stream, "more");
            module.host.endStream(stream, NPRES_DONE);
        }
        if (embed.npp.pdata) {
            send(PWM_CANCEL_FETCH, 0, f);
            send(PWM_URL_READ_CLOSE, 0, r);
            instance().stopViewer();
            EXPECT_EQ(nullptr, instance().awaitingBrowser.head);
        }
        notices();
        EXPECT_TRUE(folder.files().empty());
    }
}

TEST_F(RealBrowserDownloads, ALateNoticeOrStreamNeverReachesANewerRequest) {
    // A read ends and is closed: its record is freed, and the next read's
    // record is given the same address by the heap.
    module.host.delivery = Delivery::NONE;
    int32 first = openRead("http://x/a.bin");
    void* firstToken = lastNotifyData();
    DownloadRecord* firstRecord = instance().reads.find(first);
    NPStream* stream = module.host.openStream(&embed.npp, "http://x/a.bin", firstToken, false, 3);
    ASSERT_NE(nullptr, stream);
    module.host.writeStream(stream, "abc");
    module.host.endStream(stream, NPRES_DONE);
    send(PWM_URL_READ_CLOSE, 0, first);
    int32 second = openRead("http://x/b.bin");
    ASSERT_EQ(firstRecord, instance().reads.find(second)) << "the heap was to hand the address out again";
    EXPECT_NE(firstToken, lastNotifyData()) << "a new request has a new identity";

    // The first request's late notice and late stream.
    module.host.notify(&embed.npp, "http://x/a.bin", NPRES_NETWORK_ERR, firstToken);
    EXPECT_EQ(-2, byte(second)) << "the newer read still waits for its data";
    EXPECT_EQ(nullptr, module.host.openStream(&embed.npp, "http://x/a.bin", firstToken, true, 3))
        << "a stream of a closed read is refused";
    EXPECT_EQ(-2, byte(second));

    // The same for a cancelled fetch.
    int32 cancelled = fetch("http://x/c.gif", 1);
    void* cancelledToken = lastNotifyData();
    send(PWM_CANCEL_FETCH, 0, cancelled);
    module.host.notify(&embed.npp, "http://x/c.gif", NPRES_DONE, cancelledToken);
    int32 newer = fetch("http://x/d.gif", 2);
    EXPECT_EQ(nullptr, module.host.openStream(&embed.npp, "http://x/c.gif", cancelledToken, true, 3));
    EXPECT_TRUE(notices().empty()) << "nothing heard of the cancelled fetch, nothing yet of the newer";

    // The newer requests get their own streams.
    NPStream* readStream = module.host.openStream(&embed.npp, "http://x/b.bin",
                                                  instance().reads.find(second)->notifyData(), true, 2);
    ASSERT_NE(nullptr, readStream);
    module.host.writeStream(readStream, "bb");
    module.host.endStream(readStream, NPRES_DONE);
    EXPECT_EQ('b', byte(second));
    NPStream* fetchStream = module.host.openStream(&embed.npp, "http://x/d.gif",
                                                   instance().fetches.find(newer)->notifyData(), true, 2);
    ASSERT_NE(nullptr, fetchStream);
    module.host.writeStream(fetchStream, "GI");
    module.host.endStream(fetchStream, NPRES_DONE);
    std::vector<Notice> heard = notices();
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ(VWM_FETCH_DONE, heard[0].message);
    EXPECT_EQ(2, heard[0].requestId);
}

TEST_F(RealBrowserDownloads, TempFilesNeverOverwriteAnother) {
    // Somebody's file appears between the plug-in's name check and its open.
    typedef DWORD(WINAPI * Attributes)(LPCSTR);
    static TestFolder* watched;
    static bool planted;
    static Attributes original;
    watched = &folder;
    planted = false;
    struct Planter {
        static DWORD WINAPI attributes(LPCSTR name) {
            DWORD answer = original(name);
            if (!planted && watched->file("tav0.KVC") == name) {
                planted = true;
                watched->create("tav0.KVC", "somebody's");
            }
            return answer;
        }
    };
    module.host.delivery = Delivery::AT_ONCE;
    module.host.resources["http://x/t.gif"].bytes = "GIF8";
    {
        ImportPatch patch("KERNEL32.dll", "GetFileAttributesA", reinterpret_cast<void*>(Planter::attributes));
        ASSERT_NE(nullptr, patch.original);
        original = reinterpret_cast<Attributes>(patch.original);
        fetch("http://x/t.gif", 3);
    }
    EXPECT_TRUE(planted);
    std::vector<Notice> heard = notices();
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ(folder.file("tav1.KVC"), heard[0].path);
    EXPECT_EQ("somebody's", textOf(folder.file("tav0.KVC")));
    EXPECT_EQ("GIF8", textOf(folder.file("tav1.KVC")));

    // A world's fixed name that somebody's file holds.
    Embed other;
    folder.create("temp.kvw", "somebody's world");
    NPStream* world = module.host.openStream(&other.npp, "http://x/w.kvw", nullptr, false, 0);
    ASSERT_NE(nullptr, world);
    EXPECT_EQ(folder.file("tav0.kvw"), other.instance().worldRecord->path);
    EXPECT_EQ("somebody's world", textOf(folder.file("temp.kvw")));
}

TEST_F(RealBrowserDownloads, AThousandOpenReadsOfOneEmbed) {
    module.host.delivery = Delivery::AT_ONCE;
    const int READS = 1000;
    for (int i = 0; i < READS; ++i)
        module.host.resources["http://x/r" + std::to_string(i) + ".bin"].bytes =
            std::string(1, char('a' + i % 26));
    // Ids count on and never go back; other programs of the session that
    // read at the same time (the test run's other programs) may hold some
    // of them, so they need not be 1, 2, 3, ...
    std::vector<int32> ids;
    for (int i = 0; i < READS; ++i) {
        int32 id = openRead("http://x/r" + std::to_string(i) + ".bin");
        ASSERT_GT(id, ids.empty() ? 0 : ids.back()) << "read " << i;
        ids.push_back(id);
    }
    int open = 0;
    for (DownloadRecord* record = instance().reads.head; record;
         record = static_cast<DownloadRecord*>(record->next))
        open += record->file != nullptr;
    EXPECT_EQ(READS, open) << "every finished read keeps its file open to be read";
    for (int i = 0; i < READS; ++i)
        ASSERT_EQ('a' + i % 26, byte(ids[i])) << "read " << ids[i];
    EXPECT_EQ(static_cast<size_t>(READS), folder.files().size());
}

TEST_F(RealBrowserDownloads, OffsetsPastTwoGibibytes) {
    module.host.delivery = Delivery::NONE;
    int32 id = openRead("http://x/big.bin");
    NPStream* stream = module.host.openStream(&embed.npp, "http://x/big.bin", lastNotifyData(), true, 0);
    ASSERT_NE(nullptr, stream);
    // 2 GiB and 16 bytes already arrived (a sparse file) and read.
    DownloadRecord* record = instance().reads.find(id);
    const uint32 FAR_OFFSET = 0x80000010u;
    LARGE_INTEGER size;
    size.QuadPart = FAR_OFFSET;
    ASSERT_TRUE(SetFilePointerEx(record->file, size, nullptr, FILE_BEGIN));
    ASSERT_TRUE(SetEndOfFile(record->file));
    record->written = record->stored = record->readOffset = FAR_OFFSET;
    module.host.writeStream(stream, "XYZ!");
    // The small piece is gathered first; written out, it lands past 2 GiB.
    record->flush();
    EXPECT_EQ(FAR_OFFSET + 4, record->stored);
    EXPECT_EQ('X', byte(id));
    ViewerSection section("URLRead:1", 16);
    EXPECT_EQ(3, block("3 1 1"));
    EXPECT_EQ("YZ!", section.bytes(3));
    module.host.endStream(stream, NPRES_DONE);
    EXPECT_EQ(0, block("3 1 1"));
}

TEST_F(RealBrowserDownloads, BlocksAreBoundedByTheSectionAndTheUnreadBytes) {
    openRead("http://x/r.bin");
    NPStream* stream = module.host.openStream(&embed.npp, "http://x/r.bin", lastNotifyData(), true, 0);
    ASSERT_NE(nullptr, stream);
    std::string data = pattern(10000);
    module.host.writeStream(stream, data);

    // No section of that name: nothing is served, and nothing is lost.
    EXPECT_EQ(0, block("1 100 1"));
    EXPECT_EQ(0u, instance().reads.find(1)->readOffset) << "the read goes on where it was";

    // Sections come in whole pages: the viewer's is one page.
    struct BoundCase {
        const char* numbers;
        int32 copied;
    };
    const BoundCase cases[] = {
        {"2 4096 1", 4096},          // a block larger than the section fills it
        {"0x10000 0x10000 1", 4096}, // 4 GiB, whose low 32 bits are 0
        {"65536 65537 1", 1808},     // past 32 bits, not its low bits (65,536): the 1,808 unread bytes
    };
    ViewerSection section("URLRead:1", 4096);
    size_t from = 0;
    for (const BoundCase& c : cases) {
        SCOPED_TRACE(c.numbers);
        EXPECT_EQ(c.copied, block(c.numbers));
        EXPECT_EQ(data.substr(from, c.copied), section.bytes(c.copied));
        from += c.copied;
    }
    EXPECT_EQ(10000u, instance().reads.find(1)->readOffset);
}

namespace {

// The viewer's side of a block read in an embed reached through its window.
int32 openReadIn(HWND plugin, const std::string& url) {
    ATOM atom = GlobalAddAtomA(url.c_str());
    LRESULT id = SendMessageA(plugin, PWM_URL_READ_OPEN, atom, 0);
    GlobalDeleteAtom(atom);
    return static_cast<int32>(id);
}

int32 blockIn(HWND plugin, int32 size, int32 id) {
    ATOM atom = GlobalAddAtomA((std::to_string(size) + " 1 " + std::to_string(id)).c_str());
    LRESULT copied = SendMessageA(plugin, PWM_URL_READ_BLOCK, 0, atom);
    GlobalDeleteAtom(atom);
    return static_cast<int32>(copied);
}

} // namespace

TEST_F(RealBrowserDownloads, TwoEmbedsReadingAtOnceEachGetTheirOwnBytes) {
    // A second embed on the page, in a window of its own, with its own viewer.
    WindowedEmbed other;
    RecordingWindow otherViewer{nullptr, 10, 10, false};
    other.instance().viewerWindow = otherViewer.window;
    other.instance().security.worldArrived("http://x/w.kvw");
    HWND mine = browser.child.window, theirs = other.browser.child.window;

    int32 myId = openReadIn(mine, "http://x/mine.bin");
    NPStream* myStream = module.host.openStream(&embed.npp, "http://x/mine.bin", lastNotifyData(), true, 0);
    int32 theirId = openReadIn(theirs, "http://x/theirs.bin");
    NPStream* theirStream =
        module.host.openStream(&other.embed.npp, "http://x/theirs.bin", lastNotifyData(), true, 0);
    ASSERT_NE(nullptr, myStream);
    ASSERT_NE(nullptr, theirStream);
    EXPECT_GT(myId, 0);
    EXPECT_GT(theirId, 0);
    EXPECT_NE(myId, theirId) << "each read id names a section of the session's namespace";
    std::string myBytes = pattern(64), theirBytes = pattern(64, 7);
    module.host.writeStream(myStream, myBytes);
    module.host.writeStream(theirStream, theirBytes);

    // Each viewer makes the section of the id it got and keeps it while it
    // reads; the two take their blocks in turn.
    ViewerSection mySection(UrlReadSectionName(myId).text, 32);
    ViewerSection theirSection(UrlReadSectionName(theirId).text, 32);
    for (int half = 0; half < 2; ++half) {
        SCOPED_TRACE(half ? "second blocks" : "first blocks");
        EXPECT_EQ(32, blockIn(mine, 32, myId));
        EXPECT_EQ(32, blockIn(theirs, 32, theirId));
        EXPECT_EQ(myBytes.substr(half * 32, 32), mySection.bytes(32));
        EXPECT_EQ(theirBytes.substr(half * 32, 32), theirSection.bytes(32));
    }

    // An id given up by one embed may serve another, never the same one again.
    EXPECT_EQ(0, SendMessageA(theirs, PWM_URL_READ_CLOSE, 0, theirId));
    int32 next = openReadIn(mine, "http://x/next.bin");
    EXPECT_GT(next, myId);
    EXPECT_NE(nullptr, instance().reads.find(myId));
}

TEST_F(RealBrowserDownloads, AnotherProcessReadingAtOnceKeepsItsOwnBytes) {
    // The other process is a 32-bit one in both builds: beside the 64-bit
    // plug-in it plays the 32-bit browser of the same session.
    char ready[64], go[64];
    snprintf(ready, sizeof ready, "Local\\ReadingEmbedReady%lu", GetCurrentProcessId());
    snprintf(go, sizeof go, "Local\\ReadingEmbedGo%lu", GetCurrentProcessId());
    HANDLE readyEvent = CreateEventA(nullptr, TRUE, FALSE, ready);
    HANDLE goEvent = CreateEventA(nullptr, TRUE, FALSE, go);
    std::string command = "\"" + doubles.folder + "\\ReadingEmbed.exe\" " + ready + " " + go;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &process))
        << command;
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(readyEvent, 30000)) << "the other embed never read";

    // This embed reads while the other still holds its read and its section.
    int32 id = openRead("http://x/mine.bin");
    NPStream* stream = module.host.openStream(&embed.npp, "http://x/mine.bin", lastNotifyData(), true, 0);
    ASSERT_NE(nullptr, stream);
    std::string bytes = pattern(READING_EMBED_BLOCK, 5);
    module.host.writeStream(stream, bytes);
    ViewerSection section(UrlReadSectionName(id).text, READING_EMBED_BLOCK);
    EXPECT_EQ(static_cast<int32>(READING_EMBED_BLOCK), blockIn(browser.child.window, READING_EMBED_BLOCK, id));
    SetEvent(goEvent);
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(process.hProcess, 30000));
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    EXPECT_EQ(bytes, section.bytes(READING_EMBED_BLOCK)) << "this viewer's section holds this embed's bytes";
    EXPECT_LT(code, 0x10000u) << "the other embed's failure code " << std::hex << code;
    EXPECT_NE(static_cast<DWORD>(id), code) << "both embeds read under one id";
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(readyEvent);
    CloseHandle(goEvent);
}

TEST_F(RealBrowserDownloads, AViewerGivenUpTakesItsDownloadsWithIt) {
    // The old viewer's fetch and read, both still streaming.
    int32 oldFetch = fetch("http://x/old.gif", 1);
    NPStream* fetchStream = module.host.openStream(&embed.npp, "http://x/old.gif", lastNotifyData(), true, 8);
    int32 oldRead = openRead("http://x/old.bin");
    NPStream* readStream = module.host.openStream(&embed.npp, "http://x/old.bin", lastNotifyData(), true, 0);
    ASSERT_NE(nullptr, fetchStream);
    ASSERT_NE(nullptr, readStream);
    module.host.writeStream(fetchStream, "GIF8");
    module.host.writeStream(readStream, "old bytes");

    instance().stopViewer();
    EXPECT_FALSE(module.host.isOpen(fetchStream)) << "the old fetch's stream is ended";
    EXPECT_FALSE(module.host.isOpen(readStream)) << "the old read's stream is ended";
    EXPECT_EQ(nullptr, instance().fetches.head);
    EXPECT_EQ(nullptr, instance().reads.head);
    EXPECT_EQ(nullptr, instance().awaitingBrowser.head) << "the records went with their streams' ends";
    EXPECT_TRUE(folder.files().empty()) << "no old download stays on the disk";

    // A new viewer, whose request numbers count from 1 again. A browser that
    // went on with the old streams (as it would if they were not ended)
    // finishes them now.
    RecordingWindow newViewer{nullptr, 10, 10, false};
    instance().viewerWindow = newViewer.window;
    int32 newFetch = fetch("http://x/new.gif", 1);
    EXPECT_NE(oldFetch, newFetch) << "fetch ids are never given twice in an instance";
    if (module.host.isOpen(readStream)) module.host.writeStream(readStream, "more old bytes");
    if (module.host.isOpen(fetchStream)) {
        module.host.writeStream(fetchStream, "9a;;");
        module.host.endStream(fetchStream, NPRES_DONE);
    }
    EXPECT_TRUE(takePosted(newViewer.window, VWM_FETCH_DONE).empty())
        << "the old fetch reaches the new viewer's fetch 1";
    EXPECT_TRUE(folder.files().empty()) << "the old read fills the disk";

    // The new viewer's cancel of the old id cancels nothing of its own, and
    // the old read's id names no read.
    EXPECT_EQ(0, send(PWM_CANCEL_FETCH, 0, oldFetch));
    EXPECT_NE(nullptr, instance().fetches.find(newFetch));
    EXPECT_EQ(-1, byte(oldRead));
    EXPECT_EQ(-1, send(PWM_URL_READ_CLOSE, 0, oldRead));
}
