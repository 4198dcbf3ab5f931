// Starting and stopping the viewer with real processes: the viewer and
// watchdog doubles, started by the plug-in from the registry's install folder.
#include <cstring>
#include <string>

#include "BrowserDeeds.h"
#include "EmbedFixture.h"
#include "GdiRecorder.h"
#include "ReusingHeap.h"
#include "viewer/Preferences.h"
#include "viewer/WindowTree.h"
#include "viewer/programs.h"
#include "viewer/protocol.h"

namespace {

std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names)
        text += name + " ";
    return text;
}

std::string number(HWND window) {
    return std::to_string(static_cast<long>(reinterpret_cast<INT_PTR>(window)));
}

class LaunchTest : public EmbedFixture {
  protected:
    // Streams a world of these bytes into the embed in blocks of 250 bytes.
    void streamWorld(const std::string& bytes, uint32 announced) {
        ASSERT_EQ(NPERR_NO_ERROR, open(stream, url, announced));
        write(stream, bytes, 250);
    }
    NPError endWorld() { return end(stream); }
    bool waitRunning() {
        return pumpUntil([&] { return instance().state == STATE_RUNNING; });
    }

    NPStream stream = {};
    const char* url = "http://x/dir/w.kvw";
};

std::string world(size_t size) {
    std::string bytes = "KVW";
    while (bytes.size() < size)
        bytes += static_cast<char>('a' + bytes.size() % 26);
    return bytes.substr(0, size);
}

// Opens the stream of a world at url in npp's embed and writes all its bytes,
// without ending the stream.
void deliverWorld(NPP npp, NPStream& stream, const char* url, const std::string& bytes) {
    stream = NPStream();
    stream.url = url;
    stream.end = static_cast<uint32>(bytes.size());
    uint16 type;
    ASSERT_EQ(NPERR_NO_ERROR, NPP_NewStream(npp, nullptr, &stream, 0, &type));
    NPP_Write(npp, &stream, 0, static_cast<int32>(bytes.size()), const_cast<char*>(bytes.data()));
}

} // namespace

TEST_F(LaunchTest, WorldReachesARunningViewerAndStopsCleanly) {
    // The progress bar is painted after every block, at 25, 50, 75 and 100%:
    // the window's first paint has shown the picture, so only the fill's
    // new strip is drawn.
    pumpMessages();
    std::vector<int> fillEnds;
    stream.url = url;
    stream.end = 1000;
    uint16 type;
    ASSERT_EQ(NPERR_NO_ERROR, NPP_NewStream(&embed.npp, nullptr, &stream, 0, &type));
    EXPECT_TRUE(folder.exists("temp.kvw"));
    std::string bytes = world(1000);
    for (int block = 0; block < 4; ++block) {
        GdiRecorder recorder;
        NPP_Write(&embed.npp, &stream, block * 250, 250, &bytes[block * 250]);
        EXPECT_EQ(25 * (block + 1), instance().progressPercent);
        ASSERT_EQ(1u, recorder.drawn.size());
        fillEnds.push_back(recorder.drawn[0].points[1].x);
    }
    EXPECT_EQ((std::vector<int>{152, 201, 250, 299}), fillEnds);

    ASSERT_EQ(NPERR_NO_ERROR, endWorld());
    EXPECT_EQ(1, instance().worldComplete);
    EXPECT_STREQ(url, instance().worldUrl);
    ASSERT_NE(nullptr, instance().viewerProcess);
    ASSERT_TRUE(waitRunning());
    EXPECT_EQ(nullptr, instance().worldRecord);
    EXPECT_FALSE(folder.exists("temp.kvw")) << "the world's file goes once the viewer is ready";

    // The viewer is given the peer: a window of the plug-in's own class
    // that covers the browser's window.
    HWND peer = instance().peerWindow;
    ASSERT_NE(nullptr, peer);
    EXPECT_EQ(browser.child.window, GetParent(peer));
    RECT area = {}, covered = {};
    GetClientRect(browser.child.window, &area);
    GetClientRect(peer, &covered);
    EXPECT_TRUE(EqualRect(&area, &covered)) << "the peer covers the browser's window";
    std::string expected = "\"" + doubles.folder + "\\TAVOLIN.EXE\" /plugin:" + number(peer) +
                           " /BackgroundPalette /idle " + folder.file("temp.kvw");
    EXPECT_EQ(std::vector<std::string>{expected}, doubles.logged("viewer commandline "));
    EXPECT_EQ(std::vector<std::string>{doubles.folder}, doubles.logged("viewer directory "));
    EXPECT_EQ(std::vector<std::string>{"KVW 1000"}, doubles.logged("viewer world "));
    // The plug-in starts the watchdog and goes on without waiting for it: on a
    // busy machine its first lines may come after the viewer is ready.
    EXPECT_TRUE(pumpUntil([&] { return !doubles.logged("watchdog directory ").empty(); }))
        << "no watchdog started";
    EXPECT_EQ(
        std::vector<std::string>{"\"" + doubles.folder + "/Wardlin.exe\" " + number(browser.frame.window)},
        doubles.logged("watchdog commandline "));
    EXPECT_EQ(std::vector<std::string>{doubles.folder}, doubles.logged("watchdog directory "));

    ASSERT_TRUE(pumpUntil([&] { return !doubles.logged("viewer message 1024").empty(); }));
    std::vector<std::string> received;
    for (const std::string& line : doubles.log())
        if (line.rfind("viewer notice", 0) == 0 || line.rfind("viewer message", 0) == 0)
            received.push_back(line);
    EXPECT_EQ((std::vector<std::string>{"viewer notice 1055 http://x/dir/w.kvw",
                                        "viewer notice 1041 http://x/dir", "viewer message 1024 0 0"}),
              received);

    DWORD viewer = doubles.viewers().at(0);
    EXPECT_EQ(NPERR_NO_ERROR, NPP_Destroy(&embed.npp, nullptr));
    DWORD exitCode = 1;
    EXPECT_TRUE(processEnded(viewer, &exitCode));
    EXPECT_EQ(0u, exitCode);
    EXPECT_EQ(std::vector<std::string>{"obeyed"}, doubles.logged("viewer close ")) << "one WM_CLOSE";
    EXPECT_TRUE(folder.files().empty()) << listed(folder.files());
}

TEST_F(LaunchTest, WorldFileMagic) {
    struct MagicCase {
        const char* name;
        std::string bytes;
        bool starts;
    };
    const MagicCase cases[] = {
        {"exactly KVW", "KVW", true},
        {"two bytes", "KV", false},
        {"wrong magic", "KVX and more", false},
        {"empty", "", false},
    };
    for (const MagicCase& c : cases) {
        SCOPED_TRACE(c.name);
        Embed other;
        NPWindow own = browser.npWindow();
        other.setWindow(own);
        NPStream s = {};
        s.url = "http://x/m.kvw";
        uint16 type;
        ASSERT_EQ(NPERR_NO_ERROR, NPP_NewStream(&other.npp, nullptr, &s, 0, &type));
        if (!c.bytes.empty())
            NPP_Write(&other.npp, &s, 0, static_cast<int32>(c.bytes.size()),
                      const_cast<char*>(c.bytes.data()));
        GdiRecorder recorder;
        NPP_DestroyStream(&other.npp, &s, NPRES_DONE);
        PluginInstance& p = other.instance();
        EXPECT_EQ(c.starts, p.viewerProcess != nullptr);
        EXPECT_EQ(c.starts ? STATE_LOADING : STATE_FAILED, p.state);
        bool crossDrawn = recorder.drawn.size() == 4 && recorder.drawn[1].shape == "Polygon";
        EXPECT_EQ(!c.starts, crossDrawn) << "a failed world shows the cross";
        if (c.starts) {
            ASSERT_TRUE(pumpUntil([&] { return p.state == STATE_RUNNING; }));
        }
    }
}

TEST_F(LaunchTest, SecondLaunchDoesNothing) {
    streamWorld(world(10), 10);
    endWorld();
    ASSERT_NE(nullptr, instance().viewerProcess);
    HANDLE first = instance().viewerProcess;
    GdiRecorder recorder;
    instance().launchViewer(instance().worldRecord->path);
    EXPECT_EQ(first, instance().viewerProcess);
    EXPECT_EQ(0, recorder.calls) << "not even a repaint";
    ASSERT_TRUE(waitRunning());
    EXPECT_EQ(1u, doubles.viewers().size());
}

TEST_F(LaunchTest, ViewerIgnoringCloseIsTerminatedAfterSixPosts) {
    InstalledDoubles::viewerClose("ignore");
    streamWorld(world(10), 10);
    endWorld();
    ASSERT_TRUE(waitRunning());
    DWORD viewer = doubles.viewers().at(0);
    NPP_Destroy(&embed.npp, nullptr);
    DWORD exitCode = 1;
    EXPECT_TRUE(processEnded(viewer, &exitCode));
    EXPECT_EQ(0u, exitCode) << "terminated with exit code 0";
    EXPECT_EQ(6u, doubles.logged("viewer close ignored").size());
    EXPECT_TRUE(doubles.logged("viewer exit").empty());
}

TEST_F(LaunchTest, ViewerNeverReadyIsTerminatedAtOnce) {
    InstalledDoubles::viewerReady("silent");
    streamWorld(world(10), 10);
    endWorld();
    ASSERT_TRUE(pumpUntil([&] { return !doubles.logged("viewer reported silent").empty(); }));
    DWORD viewer = doubles.viewers().at(0);
    NPP_Destroy(&embed.npp, nullptr);
    DWORD exitCode = 1;
    EXPECT_TRUE(processEnded(viewer, &exitCode));
    EXPECT_EQ(0u, exitCode);
    EXPECT_TRUE(doubles.logged("viewer close").empty()) << "no WM_CLOSE for a viewer without a window";
    EXPECT_TRUE(folder.files().empty()) << listed(folder.files());
}

// A browser that delivers the whole world before its first NPP_SetWindow:
// the embed waits (loading, no viewer, the world's file kept) and starts the
// viewer on the window once it comes, showing the status picture meanwhile.
TEST_F(LaunchTest, WorldBeforeTheWindowStartsWhenTheWindowComes) {
    BrowserWindow late;
    Embed waiting;
    PluginInstance& p = waiting.instance();
    NPStream lateStream;
    deliverWorld(&waiting.npp, lateStream, url, world(10));
    ASSERT_EQ(NPERR_NO_ERROR, NPP_DestroyStream(&waiting.npp, &lateStream, NPRES_DONE));
    pumpMessages();
    EXPECT_EQ(STATE_LOADING, p.state);
    EXPECT_EQ(nullptr, p.viewerProcess);
    EXPECT_TRUE(doubles.viewers().empty());
    EXPECT_TRUE(folder.exists("temp.kvw"));

    late.paintNow();
    NPWindow window = late.npWindow();
    {
        GdiRecorder recorder;
        waiting.setWindow(window);
        EXPECT_FALSE(recorder.drawn.empty()) << "the status picture shows as the launch begins";
    }
    ASSERT_TRUE(pumpUntil([&] { return p.state == STATE_RUNNING; }));
    ASSERT_NE(nullptr, p.peerWindow);
    EXPECT_EQ(late.child.window, GetParent(p.peerWindow));
    std::string expected = "\"" + doubles.folder + "\\TAVOLIN.EXE\" /plugin:" + number(p.peerWindow) +
                           " /BackgroundPalette /idle " + folder.file("temp.kvw");
    EXPECT_EQ(std::vector<std::string>{expected}, doubles.logged("viewer commandline "));
}

// A ready report naming a window of another process than the viewer this
// instance started (here the test's own, as another embed's viewer would
// name its own window) is refused, at the browser's window and at the
// peer: the instance stays loading, nothing goes to the stranger, and the
// viewer it started is ended at once, as one that never reported a window.
TEST_F(LaunchTest, ReadyNamingAWindowOfAnotherProcessIsRefused) {
    InstalledDoubles::viewerReady("silent");
    streamWorld(world(10), 10);
    endWorld();
    ASSERT_TRUE(pumpUntil([&] { return !doubles.logged("viewer reported silent").empty(); }));
    RecordingWindow stranger(nullptr, 20, 20, false);
    for (HWND to : {browser.child.window, instance().peerWindow}) {
        EXPECT_EQ(0, SendMessageA(to, PWM_VIEWER_READY, reinterpret_cast<WPARAM>(stranger.window), 0));
        EXPECT_EQ(nullptr, instance().viewerWindow) << "the stranger taken for the viewer";
        EXPECT_EQ(STATE_LOADING, instance().state);
    }
    pumpMessages();
    for (const ReceivedMessage& m : stranger.log)
        EXPECT_LT(m.message, static_cast<UINT>(WM_USER))
            << "message " << m.message << " went to the stranger";
    DWORD viewer = doubles.viewers().at(0);
    NPP_Destroy(&embed.npp, nullptr);
    DWORD exitCode = 1;
    EXPECT_TRUE(processEnded(viewer, &exitCode));
    EXPECT_EQ(0u, exitCode);
    EXPECT_TRUE(takePosted(stranger.window, WM_CLOSE).empty());
    EXPECT_TRUE(doubles.logged("viewer close").empty());
}

TEST_F(LaunchTest, FailedStartMarksTheInstanceFailed) {
    InstalledDoubles::viewerReady("fail");
    streamWorld(world(10), 10);
    endWorld();
    ASSERT_TRUE(pumpUntil([&] { return instance().state == STATE_FAILED; }));
    EXPECT_EQ(nullptr, instance().viewerWindow);
}

TEST_F(LaunchTest, StopDuringTheDownloadLeavesNoFile) {
    module.host.forgetCalls();
    streamWorld(world(400), 1000);
    EXPECT_TRUE(folder.exists("temp.kvw"));
    NPP_Destroy(&embed.npp, nullptr);
    auto aborts = module.host.callsTo("destroystream");
    ASSERT_EQ(1u, aborts.size());
    EXPECT_EQ(NPRES_USER_BREAK, aborts[0].reason);
    EXPECT_TRUE(folder.files().empty()) << listed(folder.files());
    EXPECT_TRUE(doubles.viewers().empty());
}

TEST_F(LaunchTest, UnannouncedWorldEndedByStopStartsNothing) {
    // A browser that reports the aborted stream's end at once: a stream
    // without an announced length counts as complete whenever it ends.
    module.host.onCall = [&](const BrowserCall& call) {
        if (call.name == "destroystream") NPP_DestroyStream(call.instance, call.stream, call.reason);
    };
    streamWorld(world(400), 0);
    NPP_Destroy(&embed.npp, nullptr);
    module.host.onCall = nullptr;
    EXPECT_TRUE(doubles.viewers().empty()) << "no viewer for a world being given up";
    EXPECT_TRUE(folder.files().empty()) << listed(folder.files());
}

TEST_F(LaunchTest, RunningWatchdogIsToldOnce) {
    SetEnvironmentVariableA("TAVOLIN_WATCHDOG_WINDOW", "1");
    PROCESS_INFORMATION started;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    std::string command = "\"" + doubles.folder + "\\Wardlin.exe\"";
    ASSERT_TRUE(CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                               &started));
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    ASSERT_TRUE(pumpUntil([&] { return FindWindowA(WATCHDOG_CLASS, WATCHDOG_TITLE) != nullptr; }));
    SetEnvironmentVariableA("TAVOLIN_WATCHDOG_WINDOW", nullptr);

    streamWorld(world(10), 10);
    endWorld();
    ASSERT_TRUE(waitRunning());
    ASSERT_TRUE(pumpUntil([&] { return !doubles.logged("watchdog message").empty(); }));
    EXPECT_EQ(std::vector<std::string>{"1024 0 " + number(browser.frame.window)},
              doubles.logged("watchdog message "));
    EXPECT_EQ(1u, doubles.logged("watchdog commandline").size()) << "only the test started a watchdog";
}

TEST_F(LaunchTest, MissingInstallFolderFallsBackToTheWindowsFolder) {
    removeInstallFolder();
    streamWorld(world(10), 10);
    MessageBoxCloser closer;
    endWorld();
    ASSERT_EQ(1u, closer.closed.size());
    std::string command = "\"c:\\windows\\TAVOLIN.EXE\" /plugin:" + number(instance().peerWindow) +
                          " /BackgroundPalette /idle " + folder.file("temp.kvw");
    EXPECT_EQ("", closer.closed[0].first) << "an empty caption";
    EXPECT_EQ("CreateProcess failed, code (2), path(" + command + "), directory(c:\\windows)",
              closer.closed[0].second);
    EXPECT_EQ(nullptr, instance().viewerProcess);
    EXPECT_EQ(STATE_LOADING, instance().state) << "the state stays as it was";
}

// The "CreateProcess failed" box runs its own message loop, in which the
// browser may end the embed, move it or destroy its window.
TEST_F(LaunchTest, BrowserActsInsideTheFailedStartBox) {
    removeInstallFolder();
    for (BrowserDeed deed : EVERY_DEED) {
        SCOPED_TRACE(deedName(deed));
        WindowedEmbed shown;
        BrowserWindow& browser = shown.browser;
        Embed& embed = shown.embed;
        NPStream stream;
        deliverWorld(&embed.npp, stream, url, world(10));
        BrowserDeeds deeds(module.table, &embed.npp, browser);
        FreedMemoryWatch freed;
        deeds.insideNextMessageBox(deed);
        EXPECT_EQ(NPERR_NO_ERROR, NPP_DestroyStream(&embed.npp, &stream, NPRES_DONE));
        EXPECT_EQ(1, deeds.performed);
        EXPECT_EQ(0u, deeds.boxText.find("CreateProcess failed")) << deeds.boxText;
        EXPECT_EQ(std::vector<std::string>(), freed.writtenAfterDelete());
        if (deed == DEED_DESTROY_EMBED) {
            EXPECT_EQ(nullptr, embed.npp.pdata);
            EXPECT_TRUE(folder.files().empty()) << listed(folder.files());
            continue;
        }
        EXPECT_EQ(STATE_LOADING, embed.instance().state);
        EXPECT_EQ(nullptr, embed.instance().viewerProcess);
    }
}

TEST_F(LaunchTest, InstallFolderMustBeAString) {
    struct ValueCase {
        const char* name;
        DWORD type;
        std::string bytes;
        std::string expected;
    };
    const std::string long259(259, 'p'), long260(260, 'q');
    const ValueCase cases[] = {
        {"a string", REG_SZ, std::string("D:\\Apps\\Viewer\0", 15), "D:\\Apps\\Viewer"},
        {"259 characters and the terminator", REG_SZ, long259 + '\0', long259},
        {"a number", REG_DWORD, std::string("\x05\x00\x00\x00", 4), "c:\\windows"},
        {"binary", REG_BINARY, "D:\\x", "c:\\windows"},
        {"no room for the terminator", REG_SZ, long260, "c:\\windows"},
        {"too long", REG_SZ, std::string(300, 'r') + '\0', "c:\\windows"},
        {"expandable", REG_EXPAND_SZ, std::string("%TAVOLIN_APPS%\\Viewer\0", 22), "D:\\Apps\\Viewer"},
        {"expandable, a variable that is not set", REG_EXPAND_SZ, std::string("%TAVOLIN_NONE%\\V\0", 17),
         "%TAVOLIN_NONE%\\V"},
        {"expandable, too long once expanded", REG_EXPAND_SZ, std::string("%TAVOLIN_LONG%\0", 15),
         "c:\\windows"},
    };
    SetEnvironmentVariableA("TAVOLIN_APPS", "D:\\Apps");
    SetEnvironmentVariableA("TAVOLIN_LONG", std::string(260, 'l').c_str());
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.name);
        setInstallValue(c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
        char folderName[PATH_BUFFER_SIZE];
        memset(folderName, 'z', sizeof folderName);
        readPreference(PREFERENCES_SUBKEY, INSTALL_PATH_VALUE, DEFAULT_INSTALL_FOLDER, folderName,
                       sizeof folderName);
        EXPECT_EQ(c.expected, std::string(folderName));
    }
    SetEnvironmentVariableA("TAVOLIN_APPS", nullptr);
    SetEnvironmentVariableA("TAVOLIN_LONG", nullptr);
    char folderName[PATH_BUFFER_SIZE];
    readPreference("Missing", INSTALL_PATH_VALUE, "fallback", folderName, sizeof folderName);
    EXPECT_STREQ("fallback", folderName);
}

#ifdef _WIN64
// A 64-bit Windows keeps a 32-bit view of HKLM\Software beside the 64-bit
// one; the installer writes the install folder into both, and each plug-in
// reads the view of its own kind. (A 32-bit plug-in reads its own view
// without asking, as every 32-bit program does.)
TEST_F(LaunchTest, InstallFolderComesFromThe64BitRegistryView) {
    const std::string key = std::string(PRODUCT_REGISTRY_KEY) + "\\" + PREFERENCES_SUBKEY;
    HKEY thirtyTwo;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0,
                                             KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr, &thirtyTwo, nullptr));
    const char wrong[] = "D:\\the 32-bit view";
    RegSetValueExA(thirtyTwo, INSTALL_PATH_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(wrong),
                   sizeof wrong);
    setInstallFolder("D:\\the 64-bit view");
    char folderName[PATH_BUFFER_SIZE];
    readPreference(PREFERENCES_SUBKEY, INSTALL_PATH_VALUE, DEFAULT_INSTALL_FOLDER, folderName,
                   sizeof folderName);
    EXPECT_STREQ("D:\\the 64-bit view", folderName);
    removeInstallFolder();
    readPreference(PREFERENCES_SUBKEY, INSTALL_PATH_VALUE, DEFAULT_INSTALL_FOLDER, folderName,
                   sizeof folderName);
    EXPECT_STREQ(DEFAULT_INSTALL_FOLDER, folderName) << "the 32-bit view's value is not taken instead";
    RegDeleteValueA(thirtyTwo, INSTALL_PATH_VALUE);
    RegCloseKey(thirtyTwo);
}
#endif

TEST(WindowTree, TopLevelWindowThroughTwoParents) {
    BrowserWindow browser;
    RecordingWindow inner(browser.child.window, 10, 10);
    EXPECT_EQ(browser.frame.window, topLevelWindow(inner.window));
    EXPECT_EQ(browser.frame.window, topLevelWindow(browser.frame.window));
    EXPECT_EQ(nullptr, topLevelWindow(nullptr));
}

TEST(WindowTree, BaseUrl) {
    const std::pair<const char*, const char*> cases[] = {
        {"x/dir/world.kvw", "x/dir"}, {"D:\\worlds\\a.kvw", "D:\\worlds"}, {"x/dir\\a\\b.kvw", "x"},
        {"world.kvw", "world.kvw"},   {"http://host/", "http://host"},     {"", ""},
    };
    for (const auto& c : cases) {
        char base[PATH_BUFFER_SIZE];
        makeBaseUrl(base, c.first);
        EXPECT_STREQ(c.second, base) << c.first;
    }
}

// The browser takes the window away (NPP_SetWindow with a null window) and
// gives another: the running viewer keeps its one address, the peer, which
// waits hidden meanwhile and then covers the new window, so the viewer's
// requests are answered there. Nothing keeps addressing the old window,
// which is no longer hooked.
TEST_F(LaunchTest, TheRunningViewerFollowsTheNextWindow) {
    streamWorld(world(10), 10);
    endWorld();
    ASSERT_TRUE(waitRunning());
    std::vector<std::string> line = doubles.logged("viewer commandline ");
    ASSERT_EQ(1u, line.size());
    const char* plugin = strstr(line[0].c_str(), "/plugin:");
    ASSERT_NE(nullptr, plugin);
    HWND address = reinterpret_cast<HWND>(static_cast<INT_PTR>(atol(plugin + 8)));
    EXPECT_EQ(5, SendMessageA(address, PWM_QUERY, 0, 2)) << "the viewer's address answers while running";

    NPWindow none = browser.npWindow();
    none.window = nullptr;
    ASSERT_EQ(NPERR_NO_ERROR, embed.setWindow(none));
    EXPECT_NE(procedureOf(browser.child.window), instance().thunkAddress()) << "the old window is unhooked";
    EXPECT_FALSE(IsWindowVisible(address)) << "the viewer's address shows nowhere while there is no window";
    EXPECT_TRUE(IsWindow(address));

    BrowserWindow next(300, 200);
    NPWindow given = next.npWindow();
    ASSERT_EQ(NPERR_NO_ERROR, embed.setWindow(given));
    EXPECT_TRUE(IsWindow(address));
    EXPECT_EQ(next.child.window, GetParent(address)) << "the viewer's address covers the new window";
    RECT area = {};
    GetClientRect(address, &area);
    EXPECT_EQ(300, area.right);
    EXPECT_EQ(200, area.bottom);
    EXPECT_TRUE(IsWindowVisible(address));
    EXPECT_EQ(5, SendMessageA(address, PWM_QUERY, 0, 2))
        << "the viewer's request is answered at the new window";
    browser.child.log.clear();
    SendMessageA(address, PWM_STATUS, 0, 0);
    EXPECT_TRUE(browser.child.log.empty()) << "the viewer's request reached the old window";
    EXPECT_EQ(1u, module.host.callsTo("status").size()) << "the viewer's status text reached the browser";
}

// The browser destroys its window, children and all, while the viewer runs,
// and then gives the embed a new one: the viewer's address, the peer, left
// the dying window first and now covers the new one.
TEST_F(LaunchTest, TheRunningViewerOutlivesTheBrowsersWindow) {
    streamWorld(world(10), 10);
    endWorld();
    ASSERT_TRUE(waitRunning());
    HWND address = instance().peerWindow;
    ASSERT_NE(nullptr, address);
    DestroyWindow(browser.frame.window);
    EXPECT_TRUE(IsWindow(address)) << "the viewer's address went with the browser's window";
    EXPECT_FALSE(IsWindowVisible(address));

    BrowserWindow next(300, 200);
    NPWindow given = next.npWindow();
    ASSERT_EQ(NPERR_NO_ERROR, embed.setWindow(given));
    EXPECT_EQ(address, instance().peerWindow);
    EXPECT_EQ(next.child.window, GetParent(address));
    EXPECT_TRUE(IsWindowVisible(address));
    EXPECT_EQ(5, SendMessageA(address, PWM_QUERY, 0, 2))
        << "the viewer's request is answered at the new window";
}
