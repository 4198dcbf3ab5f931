// The viewer's fetches and reads through the plug-in window: ids, notices,
// cancels and closes, block reads through the shared section and byte reads.
#include <cstring>
#include <string>

#include "EmbedFixture.h"
#include "viewer/protocol.h"

namespace {

class ViewerDownloadsTest : public EmbedFixture {
  protected:
    void SetUp() override {
        EmbedFixture::SetUp();
        instance().viewerWindow = viewer.window;
    }
    LRESULT send(UINT message, WPARAM wParam, LPARAM lParam) {
        return SendMessageA(browser.child.window, message, wParam, lParam);
    }
    // Sends with a viewer's atom of text in wParam (or lParam), deleted after, as the viewer owns it.
    LRESULT sendAtom(UINT message, const std::string& text, LPARAM other = 0, bool inLParam = false) {
        ATOM atom = GlobalAddAtomA(text.c_str());
        LRESULT result = inLParam ? send(message, other, atom) : send(message, atom, other);
        GlobalDeleteAtom(atom);
        return result;
    }
    int32 fetch(const std::string& url, int32 requestId) {
        return static_cast<int32>(sendAtom(PWM_FETCH_FILE, url, requestId));
    }
    int32 openRead(const std::string& url) { return static_cast<int32>(sendAtom(PWM_URL_READ_OPEN, url, 0)); }
    int32 block(const std::string& numbers) {
        return static_cast<int32>(sendAtom(PWM_URL_READ_BLOCK, numbers, 0, true));
    }
    int32 byte(int32 id) { return static_cast<int32>(send(PWM_URL_READ_BYTE, 0, id)); }
    // The stream the browser opens for the request just made.
    NPError streamFor(NPStream& stream, const char* url, uint32 end = 0) {
        return open(stream, url, end, module.host.callsTo("geturlnotify").back().notifyData);
    }

    RecordingWindow viewer{nullptr, 10, 10, false};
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
    EXPECT_EQ(instance().fetches.find(1), requests[0].notifyData);
    EXPECT_EQ(instance().reads.find(1), requests[1].notifyData);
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
    open(five, "http://x/r.bin", 0, instance().reads.find(5));
    open(twentySix, "http://x/r.bin", 0, instance().reads.find(26));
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

TEST_F(ViewerDownloadsTest, SectionSmallerThanTheBlockTakesNothing) {
    // Sections come in whole pages, so the viewer's is a page and the block
    // asked for two.
    openRead("http://x/r.bin");
    NPStream stream;
    streamFor(stream, "http://x/r.bin");
    write(stream, pattern(10000));
    ViewerSection small("URLRead:1", 4096);
    EXPECT_EQ(0, block("2 4096 1"));
    EXPECT_EQ(std::string(4096, '.'), small.bytes(4096)) << "nothing written into the viewer's section";
    EXPECT_EQ(0u, instance().reads.find(1)->readOffset) << "nothing counted as served";
    EXPECT_EQ(4096, block("1 4096 1")) << "a block that fits is served";
    EXPECT_EQ(pattern(4096), small.bytes(4096));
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
    fseek(record->file, 0, SEEK_END);
    EXPECT_EQ(300, ftell(record->file)) << "appends always landed at the end";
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
    EXPECT_TRUE(folder.exists("tav0.bin")) << "alive until its stream ends";
    EXPECT_EQ(NPERR_NO_ERROR, end(b, NPRES_USER_BREAK));
    EXPECT_TRUE(folder.files().empty());
    EXPECT_EQ(nullptr, instance().closedReads.head);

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
    EXPECT_EQ(nullptr, instance().closedReads.head);
}

TEST_F(ViewerDownloadsTest, ReadsWhoseRequestNeverBringsAStream) {
    // Refused at once: no data yet until closed, then gone at once.
    module.host.getURLNotifyResult = NPERR_INVALID_URL;
    int32 refused = openRead("http://x/a.bin");
    EXPECT_EQ(-2, byte(refused));
    EXPECT_EQ(-1, block("1 1 1"));
    send(PWM_URL_READ_CLOSE, 0, refused);
    EXPECT_EQ(nullptr, instance().closedReads.head);

    // Closed before its stream came, then failed by the browser.
    module.host.getURLNotifyResult = NPERR_NO_ERROR;
    int32 waiting = openRead("http://x/b.bin");
    void* record = module.host.callsTo("geturlnotify").back().notifyData;
    send(PWM_URL_READ_CLOSE, 0, waiting);
    EXPECT_NE(nullptr, instance().closedReads.head) << "a stream may still come";
    NPP_URLNotify(&embed.npp, "http://x/b.bin", NPRES_NETWORK_ERR, record);
    EXPECT_EQ(nullptr, instance().closedReads.head);
}
