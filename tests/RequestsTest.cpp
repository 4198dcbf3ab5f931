// The viewer's requests to the plug-in window: its ready report, status
// text, links, the version query, the out-of-video-memory report and the
// WM_COPYDATA kinds. The viewer is played by a recording window.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BrowserDeeds.h"
#include "Embed.h"
#include "GdiRecorder.h"
#include "ReusingHeap.h"
#include "TestFolder.h"
#include "ViewerDoubles.h"
#include "viewer/Links.h"
#include "viewer/protocol.h"

namespace {

class RequestsTest : public ::testing::Test {
  protected:
    void SetUp() override { embed.setWindow(window); }
    PluginInstance& instance() { return embed.instance(); }
    LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return SendMessageA(browser.child.window, message, wParam, lParam);
    }
    LRESULT sendRecord(ULONG_PTR kind, const void* data, DWORD size) {
        COPYDATASTRUCT copy = {kind, size, const_cast<void*>(data)};
        return send(WM_COPYDATA, reinterpret_cast<WPARAM>(viewer.window), reinterpret_cast<LPARAM>(&copy));
    }
    void deliverLink(const std::string& url, const std::string& target) {
        std::string record = url + '\0' + target + '\0';
        EXPECT_EQ(1, sendRecord(CD_LINK_URL, record.data(), static_cast<DWORD>(record.size())));
    }
    // The messages posted to the viewer's window, in order.
    std::vector<UINT> postedToViewer() {
        std::vector<UINT> messages;
        MSG msg;
        while (PeekMessageA(&msg, viewer.window, 0, 0, PM_REMOVE))
            messages.push_back(msg.message);
        return messages;
    }

    StartedModule module;
    TestFolder folder;
    BrowserWindow browser;
    RecordingWindow viewer{nullptr, 20, 20, false};
    NPWindow window = browser.npWindow();
    Embed embed;
};

std::string atomText(ATOM atom) {
    char text[256] = {};
    GlobalGetAtomNameA(atom, text, sizeof text);
    return text;
}

} // namespace

TEST_F(RequestsTest, ViewerReadySwitchesToRunning) {
    PluginInstance& p = instance();
    p.worldRecord = new DownloadRecord(nullptr, KIND_WORLD, 0);
    snprintf(p.worldRecord->path, PATH_BUFFER_SIZE, "%s", folder.file("temp.kvw").c_str());
    folder.create("temp.kvw", "KVW");
    strcpy(p.worldUrl, "x/dir/w.kvw");

    EXPECT_EQ(0, send(PWM_VIEWER_READY, reinterpret_cast<WPARAM>(viewer.window)));
    EXPECT_EQ(STATE_RUNNING, p.state);
    EXPECT_EQ(viewer.window, p.viewerWindow);
    EXPECT_EQ(nullptr, p.worldRecord);
    EXPECT_FALSE(folder.exists("temp.kvw"));
    EXPECT_STREQ("x/dir", p.baseUrl);

    MSG posted[3];
    for (MSG& msg : posted)
        ASSERT_TRUE(PeekMessageA(&msg, viewer.window, 0, 0, PM_REMOVE));
    EXPECT_EQ(VWM_WORLD_URL, posted[0].message);
    EXPECT_EQ("x/dir/w.kvw", atomText(static_cast<ATOM>(posted[0].lParam)));
    EXPECT_EQ(VWM_BASE_URL, posted[1].message);
    EXPECT_EQ("x/dir", atomText(static_cast<ATOM>(posted[1].lParam)));
    EXPECT_EQ(VWM_PAINT, posted[2].message);
    EXPECT_TRUE(postedToViewer().empty());
    GlobalDeleteAtom(static_cast<ATOM>(posted[0].lParam)); // the viewer's part
    GlobalDeleteAtom(static_cast<ATOM>(posted[1].lParam));

    // A second report posts the URLs again; a report of 0 marks the failure.
    send(PWM_VIEWER_READY, reinterpret_cast<WPARAM>(viewer.window));
    std::vector<UINT> again = postedToViewer();
    EXPECT_EQ((std::vector<UINT>{VWM_WORLD_URL, VWM_BASE_URL, VWM_PAINT}), again);
    GdiRecorder recorder;
    EXPECT_EQ(0, send(PWM_VIEWER_READY, 0));
    EXPECT_EQ(STATE_FAILED, p.state);
    EXPECT_EQ(nullptr, p.viewerWindow);
    EXPECT_EQ(4u, recorder.drawn.size()) << "the failure mark is drawn at once";
    EXPECT_TRUE(postedToViewer().empty());
}

TEST_F(RequestsTest, ViewerReadyWithoutUrlsPostsOnlyThePaint) {
    // No world URL (too long for an atom, or none at all) gives no notices.
    std::string longUrl = "http://x/" + std::string(250, 'a') + ".kvw";
    strcpy(instance().worldUrl, longUrl.c_str());
    send(PWM_VIEWER_READY, reinterpret_cast<WPARAM>(viewer.window));
    std::vector<UINT> posted = postedToViewer();
    ASSERT_EQ(2u, posted.size()) << "the base URL fits, the world URL does not";
    EXPECT_EQ(VWM_BASE_URL, posted[0]);
    EXPECT_EQ(VWM_PAINT, posted[1]);
}

TEST_F(RequestsTest, StatusTextReachesTheBrowser) {
    ATOM atom = GlobalAddAtomA("Loading the city");
    module.host.forgetCalls();
    EXPECT_EQ(0, send(PWM_STATUS, atom));
    EXPECT_EQ(0, send(PWM_STATUS, 0));
    auto shown = module.host.callsTo("status");
    ASSERT_EQ(2u, shown.size());
    EXPECT_EQ("Loading the city", shown[0].text);
    EXPECT_EQ("", shown[1].text) << "an unreadable atom is the empty text";
    EXPECT_EQ(&embed.npp, shown[0].instance);
    EXPECT_EQ("Loading the city", atomText(atom)) << "the atom stays the viewer's";
    GlobalDeleteAtom(atom);
}

TEST_F(RequestsTest, LinksOpenRelativeToTheWorld) {
    strcpy(instance().baseUrl, "x/dir");
    struct LinkCase {
        const char* link;
        const char* target;
        const char* opened;
    };
    const LinkCase cases[] = {
        {"/next.kvw", "_top", "x/dir/next.kvw"},
        {"\\next.kvw", "", "x/dir\\next.kvw"},
        {"next.kvw", "frame", "next.kvw"},
        {"http://other/w.kvw", "_blank", "http://other/w.kvw"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.link);
        module.host.forgetCalls();
        deliverLink(c.link, c.target);
        EXPECT_TRUE(module.host.callsTo("geturl").empty()) << "the record alone navigates nothing";
        EXPECT_EQ(1, send(PWM_GET_URL));
        EXPECT_EQ(1, send(PWM_GET_URL)) << "the stored link opens again";
        auto opened = module.host.callsTo("geturl");
        ASSERT_EQ(2u, opened.size());
        EXPECT_EQ(c.opened, opened[0].url);
        EXPECT_EQ(c.target, opened[0].target);
        EXPECT_FALSE(opened[0].targetNull) << "an empty target is passed as empty text";
        EXPECT_EQ(opened[0].url, opened[1].url);
    }
    module.host.getURLResult = NPERR_INVALID_URL;
    EXPECT_EQ(0, send(PWM_GET_URL)) << "a refused navigation answers 0";
}

TEST_F(RequestsTest, LinkBeforeAnyRecordAndLinksThatDoNotFit) {
    memset(g_linkUrl, 0, LINK_URL_SIZE);
    memset(g_linkTarget, 0, LINK_TARGET_SIZE);
    module.host.forgetCalls();
    send(PWM_GET_URL);
    auto opened = module.host.callsTo("geturl");
    ASSERT_EQ(1u, opened.size());
    EXPECT_EQ("", opened[0].url);
    EXPECT_EQ("", opened[0].target);

    // A relative link that does not fit behind the base URL opens nothing.
    strcpy(instance().baseUrl, ("http://x/" + std::string(200, 'd')).c_str());
    deliverLink("/" + std::string(2000, 'n'), "");
    module.host.forgetCalls();
    EXPECT_EQ(0, send(PWM_GET_URL));
    EXPECT_TRUE(module.host.callsTo("geturl").empty());
}

TEST_F(RequestsTest, CopyDataKinds) {
    int32 reply[7] = {7, 10, 20, 30, 0, 0, 0};
    EXPECT_EQ(1, sendRecord(CD_ENTITY_POSITION_REPLY, reply, sizeof reply));
    EXPECT_EQ(10, instance().positionReply[1]);
    EXPECT_EQ(0, sendRecord(CD_ENTITY_POSITION_REPLY, reply, 27)) << "a short record is not taken";
    char bytes[32] = {};
    for (ULONG_PTR kind : {0u, 2u, 4u, 5u, 6u, 8u})
        EXPECT_EQ(0, sendRecord(kind, bytes, sizeof bytes)) << kind;
    EXPECT_EQ(0, send(WM_COPYDATA, 0, 0)) << "no record at all";
}

TEST(Requests, QueryAnswersForEachBrowser) {
    struct QueryCase {
        uint16 version;
        LRESULT level, minor;
    };
    const QueryCase cases[] = {{0x0006, 2, 0}, {0x0009, 3, 0}, {0x000B, 4, 0}};
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.version);
        StartedModule module(c.version);
        TestFolder folder;
        BrowserWindow browser;
        NPWindow window = browser.npWindow();
        Embed embed;
        embed.setWindow(window);
        HWND plugin = browser.child.window;
        const std::pair<LPARAM, LRESULT> answers[] = {{0, 1},       {1, 2},       {2, 5}, {3, 71},
                                                      {4, c.level}, {5, c.minor}, {6, 0}, {-1, 0}};
        for (const auto& a : answers)
            EXPECT_EQ(a.second, SendMessageA(plugin, PWM_QUERY, 0, a.first)) << a.first;
    }
}

TEST_F(RequestsTest, ReadyWithAHandleThatNamesNoWindowLeavesNoUrlAtoms) {
    snprintf(instance().worldUrl, sizeof instance().worldUrl, "http://x/unposted-dir/unposted-world.kvw");
    HWND gone = goneWindow();
    EXPECT_EQ(0, send(PWM_VIEWER_READY, reinterpret_cast<WPARAM>(gone)));
    EXPECT_EQ(0, GlobalFindAtomA("http://x/unposted-dir/unposted-world.kvw"))
        << "the world URL's notice went nowhere";
    EXPECT_EQ(0, GlobalFindAtomA("http://x/unposted-dir")) << "the base URL's notice went nowhere";
}

// A ready report whose handle cannot be a viewer's window is refused before
// and after a good one: nothing changes, the world record stays, no notice,
// paint or resize goes to the handle, and no URL atom is added.
TEST_F(RequestsTest, ReadyWithAForeignHandleChangesNothing) {
    HWND gone = goneWindow();
    const struct {
        const char* name;
        HWND handle;
    } cases[] = {
        {"a window that is gone", gone},
        {"HWND_BROADCAST", HWND_BROADCAST},
        {"the plug-in window", browser.child.window},
        {"its parent", browser.frame.window},
    };
    PluginInstance& p = instance();
    snprintf(p.worldUrl, sizeof p.worldUrl, "http://x/foreign/w.kvw");
    auto expectRefused = [&](const char* phase) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + phase);
            HWND before = p.viewerWindow;
            int32 state = p.state;
            DownloadRecord* record = p.worldRecord;
            EXPECT_EQ(0, send(PWM_VIEWER_READY, reinterpret_cast<WPARAM>(c.handle)));
            EXPECT_EQ(before, p.viewerWindow);
            EXPECT_EQ(state, p.state);
            EXPECT_EQ(record, p.worldRecord) << "the world's record and file are kept";
            send(WM_SIZE);
            EXPECT_EQ(0, GlobalFindAtomA("http://x/foreign/w.kvw"));
            for (HWND own : {browser.child.window, browser.frame.window})
                for (UINT message : {VWM_WORLD_URL, VWM_BASE_URL, VWM_PAINT, VWM_RESIZE})
                    EXPECT_TRUE(takePosted(own, message).empty()) << message;
        }
    };
    p.worldRecord = new DownloadRecord(nullptr, KIND_WORLD, 0);
    expectRefused("before the viewer's report");

    send(PWM_VIEWER_READY, reinterpret_cast<WPARAM>(viewer.window));
    ASSERT_EQ(viewer.window, p.viewerWindow);
    for (UINT notice : {VWM_WORLD_URL, VWM_BASE_URL})
        for (const ReceivedMessage& m : takePosted(viewer.window, notice))
            GlobalDeleteAtom(static_cast<ATOM>(m.lParam));
    expectRefused("after the viewer's report");
}

// Counts the message boxes of this process that are open at the same time,
// and closes the newest one each time it has stood for a while, so that the
// boxes' own message loops dispatch what is waiting meanwhile.
class StackedBoxWatcher {
  public:
    StackedBoxWatcher() : watcher([this] { watch(); }) {}
    ~StackedBoxWatcher() {
        stopping = true;
        watcher.join();
    }
    int mostAtOnce = 0;
    int closed = 0;

  private:
    void watch() {
        while (!stopping) {
            std::vector<HWND> boxes;
            for (HWND box = nullptr; (box = FindWindowExA(nullptr, box, "#32770", nullptr));) {
                DWORD owner = 0;
                GetWindowThreadProcessId(box, &owner);
                if (owner == GetCurrentProcessId() && IsWindowVisible(box)) boxes.push_back(box);
            }
            if (static_cast<int>(boxes.size()) > mostAtOnce) mostAtOnce = static_cast<int>(boxes.size());
            if (boxes.empty()) {
                Sleep(5);
                continue;
            }
            Sleep(50);
            // FindWindowEx lists the topmost, newest box first. Counted
            // before the press, which lets the plug-in's call return.
            ++closed;
            SendMessageA(boxes.front(), WM_COMMAND, IDOK, 0);
        }
    }
    volatile bool stopping = false;
    std::thread watcher;
};

TEST_F(RequestsTest, OutOfVideoMemoryRepeatedWhileTheBoxIsOpenStacksNoBoxes) {
    pumpMessages();
    StackedBoxWatcher watcher;
    // Reports that pile up reach the plug-in inside the box's own message loop.
    for (int i = 0; i < 20; ++i)
        PostMessageA(browser.child.window, PWM_OUT_OF_VIDEO_MEMORY, 0, 0);
    EXPECT_EQ(0, send(PWM_OUT_OF_VIDEO_MEMORY));
    pumpMessages();
    EXPECT_EQ(1, watcher.mostAtOnce) << "boxes open at the same time, one inside the other's message loop";
    EXPECT_GE(watcher.closed, 1);
}

TEST_F(RequestsTest, OutOfVideoMemoryShowsTheBoxAndRepaints) {
    pumpMessages();
    GdiRecorder recorder;
    MessageBoxCloser closer;
    EXPECT_EQ(0, send(PWM_OUT_OF_VIDEO_MEMORY));
    pumpMessages();
    ASSERT_EQ(1u, closer.closed.size());
    EXPECT_EQ("Brindlemar TAVOLIN", closer.closed[0].first);
    EXPECT_EQ(
        "Direct3D has run out of video memory. Close any Direct3D applications running and reload the page.",
        closer.closed[0].second);
    EXPECT_EQ(3u, recorder.drawn.size()) << "the invalidated window repainted its status";
}

// A browser that ends the embed, moves it to another window or destroys its
// window while the out-of-video-memory box is open: the plug-in touches
// nothing of an instance that has gone, and a living one can show its box
// again afterwards.
TEST_F(RequestsTest, BrowserActsInsideTheVideoMemoryBox) {
    for (BrowserDeed deed : EVERY_DEED) {
        SCOPED_TRACE(deedName(deed));
        WindowedEmbed shown;
        BrowserWindow& browser = shown.browser;
        Embed& embed = shown.embed;
        pumpMessages();
        BrowserDeeds deeds(module.table, &embed.npp, browser);
        FreedMemoryWatch freed;
        deeds.insideNextMessageBox(deed);
        SendMessageA(browser.child.window, PWM_OUT_OF_VIDEO_MEMORY, 0, 0);
        pumpMessages();
        EXPECT_EQ(1, deeds.performed);
        EXPECT_EQ("Direct3D has run out of video memory. Close any Direct3D applications running and reload "
                  "the page.",
                  deeds.boxText);
        EXPECT_EQ(std::vector<std::string>(), freed.writtenAfterDelete());
        if (deed == DEED_DESTROY_EMBED) {
            EXPECT_EQ(nullptr, embed.npp.pdata);
            continue;
        }
        EXPECT_EQ(deed == DEED_OTHER_WINDOW ? deeds.otherChild.window : nullptr,
                  embed.instance().pluginWindow);
        EXPECT_FALSE(embed.instance().videoMemoryBoxShown) << "a later report shows the box again";
    }
}
