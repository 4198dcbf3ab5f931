// The reference viewer against hostile worlds and lying plug-in answers,
// with this process playing the plug-in window: whatever it is given, the
// viewer either refuses the world with a failed start or runs, stays within
// a bounded amount of memory, does what the case says, and ends on WM_CLOSE.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Snapshot.h"
#include "ViewerHarness.h"
#include "viewer/Encoding.h"
#include "viewer/Sections.h"
#include "viewer/protocol.h"

namespace {

// Long enough for any Wine process start; an upper bound, never a measure.
const DWORD PATIENCE_MS = 20000;
const size_t MEGABYTE = 1024 * 1024;
// What a running viewer may use at most, whatever the world or the answers:
// the worlds that would have cost hundreds of megabytes stay well below it.
const size_t PEAK_LIMIT = 48 * MEGABYTE;

std::string viewerPath() {
    return programFolder() + "\\reference\\TAVOLIN.EXE";
}

std::string tempPath(const char* name) {
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    return std::string(folder) + name + std::to_string(GetCurrentProcessId());
}

std::string repeated(const std::string& line, int count, bool numbered = false) {
    std::string text;
    for (int i = 1; i <= count; ++i) {
        std::string l = line;
        if (numbered) l.replace(l.find('#'), 1, std::to_string(i));
        text += l + "\n";
    }
    return text;
}

// One line of a world that the format refuses.
struct RefusedLine {
    const char* why;
    std::string line;
};

const RefusedLine refusedLines[] = {
    {"a position past the coordinate range", "entity 1 far box 100000000 0 0 1 1 1 #ffffff"},
    {"sizes of 3e6", "entity 1 huge box 0 0 0 3e6 3e6 3e6 #ffffff"},
    {"a size nan", "entity 1 odd box 0 0 0 nan 1 1 #ffffff"},
    {"a size inf", "entity 1 odd box 0 0 0 1 inf 1 #ffffff"},
    {"a size 1e38", "entity 1 odd box 0 0 0 1 1 1e38 #ffffff"},
    {"a position too large for 32 bits", "entity 1 odd box 99999999999999999999 0 0 1 1 1 #ffffff"},
    {"an id too large for 32 bits", "entity 99999999999999999999 odd box 0 0 0 1 1 1 #ffffff"},
    {"a counter too large for 32 bits", "counter 1 99999999999999999999"},
    {"a float property nan", "property float a b nan"},
    {"a float property inf", "property float a b -inf"},
    {"a long property too large", "property long a b 4294967296"},
    {"a viewpoint angle inf", "viewpoint 1 0 0 -10 inf 0"},
    {"a viewpoint past the range", "viewpoint 1 0 0 -1e7 0 0"},
    {"a line longer than 4096 characters", "property string a b " + std::string(5000, 'x')},
};

class HostileWorldsTest : public ::testing::Test {
  protected:
    // Starts the viewer on the world; answers the harness's ready state.
    bool start(const std::string& text, uint64_t size = 0) {
        viewer.reset();
        world.reset(); // the same path: the old file goes before the new one is written
        world.reset(size ? new WorldFile(worldPath, text, size) : new WorldFile(worldPath, text));
        if (!world->written) {
            ADD_FAILURE() << "the world could not be written (error " << GetLastError() << ")";
            return false;
        }
        viewer.reset(new ViewerHarness(viewerPath(), worldPath));
        return viewer->started() && viewer->waitReady(PATIENCE_MS);
    }
    // The viewer refused the world: a failed start, and the end with code 1.
    void expectRefused() {
        ASSERT_TRUE(viewer->ready) << "no ready report (ended with " << std::hex << viewer->exitCode() << ")";
        EXPECT_EQ(nullptr, viewer->view) << "the world was taken";
        EXPECT_TRUE(viewer->waitFor([&] { return viewer->ended(); }, PATIENCE_MS));
        EXPECT_EQ(1u, viewer->exitCode());
    }
    // The viewer runs: it answers, stayed within the limit and ends on WM_CLOSE.
    void expectRunsAndEnds() {
        ASSERT_NE(nullptr, viewer->view) << "a failed start";
        EXPECT_EQ(0, viewer->longProperty("none", "such")) << "no answer from the viewer";
        EXPECT_LT(viewer->peakMemory(), PEAK_LIMIT) << "peak memory in bytes";
        EXPECT_TRUE(viewer->close(PATIENCE_MS)) << "WM_CLOSE did not end the viewer";
        EXPECT_EQ(0u, viewer->exitCode());
    }
    // Waits until everything the viewer had queued before now has run: the
    // answer to a posted position request comes after it.
    void settle() {
        size_t before = viewer->received(WM_COPYDATA).size();
        PostMessageA(viewer->view, VWM_GET_ENTITY_POSITION, 0, 424242);
        viewer->waitFor([&] { return viewer->received(WM_COPYDATA).size() > before; }, PATIENCE_MS);
    }

    ~HostileWorldsTest() override {
        viewer.reset(); // it saves no picture after it has ended
        if (snapshot.empty()) return;
        DeleteFileA(snapshot.c_str());
        DeleteFileA((snapshot + ".part").c_str());
    }

    std::string worldPath = tempPath("hostile-") + ".kvw";
    std::string snapshot; // the viewer's pictures of its window, when a case asks for them
    std::unique_ptr<WorldFile> world;
    std::unique_ptr<ViewerHarness> viewer;
};

} // namespace

TEST_F(HostileWorldsTest, WorldsPastTheFormatsLimitsAreRefusedWithAFailedStart) {
    for (const RefusedLine& c : refusedLines) {
        SCOPED_TRACE(c.why);
        ASSERT_TRUE(start("KVW 1\n" + c.line + "\n"));
        expectRefused();
    }
    {
        SCOPED_TRACE("a 400 MB world");
        ASSERT_TRUE(start("KVW 1\n# nothing but a long file\n", 400 * MEGABYTE));
        expectRefused();
        EXPECT_LT(viewer->peakMemory(), PEAK_LIMIT) << "the file was taken into memory";
    }
    {
        SCOPED_TRACE("100,001 entities");
        ASSERT_TRUE(start("KVW 1\n" + repeated("entity # e box 0 0 0 1 1 1 #808080", 100001, true)));
        expectRefused();
    }
}

TEST_F(HostileWorldsTest, WorldsAtTheLimitsRun) {
    {
        SCOPED_TRACE("100,000 entities");
        ASSERT_TRUE(start("KVW 1\n" + repeated("entity # e box 0 0 1000 1 1 1 #808080", 100000, true)));
        expectRunsAndEnds();
    }
    {
        SCOPED_TRACE("the largest id, then created entities");
        ASSERT_TRUE(start("KVW 1\nentity 2147483647 last box 0 0 0 1 1 1 #ffffff\n"));
        std::vector<LRESULT> created;
        for (int i = 0; i < 3; ++i)
            created.push_back(viewer->send(VWM_CREATE_ENTITY, 0, 0));
        for (size_t i = 0; i < created.size(); ++i) {
            EXPECT_GT(created[i], 0) << "entity " << i;
            EXPECT_NE(0x7FFFFFFF, created[i]) << "entity " << i;
            for (size_t k = 0; k < i; ++k)
                EXPECT_NE(created[k], created[i]) << "entities " << k << " and " << i << " share an id";
            EXPECT_EQ(1, viewer->send(VWM_GET_ENTITY_SHOW_STATE, 0, created[i]));
        }
        expectRunsAndEnds();
    }
}

TEST_F(HostileWorldsTest, AWallAcrossTheViewIsDrawnClippedAndCheaply) {
    snapshot = tempPath("hostile-view-") + ".bmp";
    SetEnvironmentVariableA("TAVOLIN_VIEWER_SNAPSHOT", snapshot.c_str());
    // Its front face, a quarter unit before the eye, reaches a million units
    // beyond the screen on every side.
    ASSERT_TRUE(start("KVW 1\nviewpoint 1 0 0 -10 0 0\n"
                      "entity 1 wall box 0 0 0 1000000 1000000 19.5 #c03020\n"));
    SetEnvironmentVariableA("TAVOLIN_VIEWER_SNAPSHOT", nullptr);
    ASSERT_NE(nullptr, viewer->view);
    LRESULT painted;
    ASSERT_TRUE(viewer->request(VWM_PAINT, 0, 0, painted)) << "the paint was not answered";
    // The paints the harness posted at the ready report may still be saving
    // pictures of their own over this one: the picture is read until whole.
    Picture picture;
    ASSERT_TRUE(viewer->waitFor(
        [&] {
            picture = Picture(fileBytes(snapshot));
            return picture.complete();
        },
        PATIENCE_MS))
        << "no snapshot";
    ASSERT_EQ(240, picture.width);
    ASSERT_EQ(180, picture.height);
    // The middle pixel: the wall's lit front.
    COLORREF middle = picture.at(120, 90);
    EXPECT_GT(GetRValue(middle), 2 * GetGValue(middle)) << std::hex << middle;
    EXPECT_GT(GetRValue(middle), 2 * GetBValue(middle)) << std::hex << middle;
    // Positions and sizes past the limits from the plug-in are not taken.
    const float sizes[][3] = {{3e6f, 1, 1}, {1, -1, 1}, {1, 1, 0}};
    for (const auto& size : sizes) {
        EntityPositionRecord record = {1, 0, 0, 0, size[0], size[1], size[2]};
        COPYDATASTRUCT data = {CD_ENTITY_POSITION, sizeof record, &record};
        viewer->send(WM_COPYDATA, reinterpret_cast<WPARAM>(viewer->plugin), reinterpret_cast<LPARAM>(&data));
    }
    EntityPositionRecord farAway = {1, 0x7FFFFFFF, 0, 0, 1, 1, 1};
    COPYDATASTRUCT data = {CD_ENTITY_POSITION, sizeof farAway, &farAway};
    viewer->send(WM_COPYDATA, reinterpret_cast<WPARAM>(viewer->plugin), reinterpret_cast<LPARAM>(&data));
    size_t replies = viewer->received(WM_COPYDATA).size();
    viewer->send(VWM_GET_ENTITY_POSITION, 0, 1);
    ASSERT_EQ(replies + 1, viewer->received(WM_COPYDATA).size()) << "no position reply";
    EntityPositionReplyRecord reply = {};
    std::string bytes = viewer->received(WM_COPYDATA).back().bytes;
    ASSERT_EQ(sizeof reply, bytes.size());
    memcpy(&reply, bytes.data(), sizeof reply);
    EXPECT_EQ(0, reply.values[1]) << "x";
    EXPECT_EQ(1000000.0f, floatResult(reply.values[4])) << "width";
    EXPECT_EQ(19.5f, floatResult(reply.values[6])) << "depth";
    expectRunsAndEnds();
}

namespace {

// A world with one big entity in the middle of the view and one out of it.
const char* const CLICK_WORLD =
    "KVW 1\n"
    "entity 1 gate box 40 0 0 1 1 1 #ffffff event 9 9 link http://site/next.kvw _top\n"
    "entity 2 fountain box 0 0 0 6 6 1 #40c060 event 7 42\n";

struct ActivationCase {
    const char* name;
    // What the page does inside its OnActivateEntity.
    std::function<void(ViewerHarness&, LPARAM entity)> page;
    std::vector<std::pair<WPARAM, LPARAM>> events; // the KCL events that follow
};

const ActivationCase activationCases[] = {
    {"the page deletes the clicked entity",
     [](ViewerHarness& v, LPARAM entity) { SendMessageA(v.view, VWM_DELETE_ENTITY, 0, entity); },
     {}},
    {"the page creates many entities",
     [](ViewerHarness& v, LPARAM) {
         for (int i = 0; i < 50; ++i)
             SendMessageA(v.view, VWM_CREATE_ENTITY, 0, 0);
     },
     {{7, 42}}},
    {"the page deletes the clicked entity and creates one",
     [](ViewerHarness& v, LPARAM entity) {
         SendMessageA(v.view, VWM_DELETE_ENTITY, 0, entity);
         SendMessageA(v.view, VWM_CREATE_ENTITY, 0, 0);
     },
     {}},
};

} // namespace

TEST_F(HostileWorldsTest, APageThatChangesEntitiesWhileOneIsActivatedGetsOnlyThatEntitysEvents) {
    for (const ActivationCase& c : activationCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(start(CLICK_WORLD));
        ASSERT_NE(nullptr, viewer->view);
        viewer->answer = [&](const HeardMessage& m, bool& handled) {
            if (m.message == PWM_ENTITY_ACTIVATED) c.page(*viewer, m.lParam);
            handled = false;
            return LRESULT(0);
        };
        viewer->send(VWM_ENABLE_ON_ACTIVATE_ENTITY, 0, 1);
        viewer->send(VWM_PAINT, 0, 0);
        PostMessageA(viewer->view, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(120, 90));
        settle();
        ASSERT_EQ(1u, viewer->received(PWM_ENTITY_ACTIVATED).size()) << "the click activated nothing";
        EXPECT_EQ(2, viewer->received(PWM_ENTITY_ACTIVATED)[0].lParam);
        std::vector<std::pair<WPARAM, LPARAM>> events;
        for (const HeardMessage& m : viewer->received(PWM_KCL_EVENT))
            events.push_back({m.wParam, static_cast<LPARAM>(m.lParam)});
        EXPECT_EQ(c.events, events);
        EXPECT_TRUE(viewer->received(PWM_GET_URL).empty()) << "another entity's link was opened";
        expectRunsAndEnds();
    }
}

namespace {

// The viewer's block size.
const DWORD READ_BLOCK = 4096;

// The section of a read, as the plug-in sees it, to write bytes into.
void fillSection(LPARAM readId, char byte) {
    HANDLE section =
        OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, UrlReadSectionName(static_cast<uint32_t>(readId)).text);
    if (!section) return;
    if (void* view = MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, READ_BLOCK)) {
        memset(view, byte, READ_BLOCK);
        UnmapViewOfFile(view);
    }
    CloseHandle(section);
}

// The read id in a block request "size count id".
LPARAM blockReadId(const std::string& numbers) {
    return strtol(numbers.substr(numbers.find_last_of(' ') + 1).c_str(), nullptr, 0);
}

} // namespace

TEST_F(HostileWorldsTest, ABlockAnswerLargerThanTheBlockCountsAsTheBlock) {
    int blocks = 0;
    ASSERT_TRUE(start("KVW 1\nread data.bin\n"));
    viewer->answer = [&](const HeardMessage& m, bool& handled) {
        handled = m.message == PWM_URL_READ_BYTE || m.message == PWM_URL_READ_BLOCK;
        if (m.message != PWM_URL_READ_BLOCK) return LRESULT('A');
        fillSection(blockReadId(m.text), 'B');
        return LRESULT(++blocks == 1 ? 1000000 : 0);
    };
    ASSERT_TRUE(viewer->waitFor([&] { return viewer->longProperty("read", "1") != 0; }, PATIENCE_MS));
    EXPECT_EQ(1 + 4096, viewer->longProperty("read", "1")) << "bytes counted past the block";
    EXPECT_EQ("A" + std::string(199, 'B'), viewer->stringProperty("read", "1"));
    expectRunsAndEnds();
}

TEST_F(HostileWorldsTest, AReadOf64MegabytesIsNotHeldWhole) {
    const int total = 16384; // blocks of 4096 bytes: 64 MB
    int blocks = 0;
    ASSERT_TRUE(start("KVW 1\nread endless.bin\n"));
    viewer->answer = [&](const HeardMessage& m, bool& handled) {
        handled = m.message == PWM_URL_READ_BYTE || m.message == PWM_URL_READ_BLOCK;
        if (m.message != PWM_URL_READ_BLOCK) return LRESULT('A');
        return LRESULT(++blocks <= total ? 4096 : 0);
    };
    ASSERT_TRUE(viewer->waitFor([&] { return viewer->longProperty("read", "1") != 0; }, 4 * PATIENCE_MS));
    EXPECT_EQ(1 + total * 4096, viewer->longProperty("read", "1"));
    expectRunsAndEnds();
}

TEST_F(HostileWorldsTest, AFetchedFileOf700MegabytesIsNotReadWhole) {
    WorldFile fetched(tempPath("hostile-fetch-") + ".bin", "a big file\nand more\n", 700 * MEGABYTE);
    ASSERT_TRUE(start("KVW 1\nfetch big.bin\n"));
    ASSERT_TRUE(viewer->waitFor([&] { return !viewer->received(PWM_FETCH_FILE).empty(); }, PATIENCE_MS));
    PostMessageA(viewer->view, VWM_FETCH_DONE, GlobalAddAtomA(fetched.path.c_str()), 1);
    ASSERT_TRUE(viewer->waitFor([&] { return !viewer->received(PWM_CANCEL_FETCH).empty(); }, PATIENCE_MS));
    EXPECT_EQ("a big file", viewer->stringProperty("fetch", "1"));
    EXPECT_EQ(static_cast<int32_t>(700 * MEGABYTE), viewer->longProperty("fetch", "1"));
    expectRunsAndEnds();
}

TEST_F(HostileWorldsTest, FetchesAndReadsAreAskedForAgainstTheBaseUrlAndAFailedFetchEnds) {
    ASSERT_TRUE(
        start("KVW 1\nfetch palette.txt\nfetch /top.txt\nfetch http://other/abs.txt\nread heights.dat\n"));
    ASSERT_TRUE(viewer->waitFor([&] { return viewer->received(PWM_FETCH_FILE).size() == 3; }, PATIENCE_MS));
    std::vector<std::string> urls;
    for (const HeardMessage& m : viewer->received(PWM_FETCH_FILE))
        urls.push_back(m.text);
    EXPECT_EQ((std::vector<std::string>{"http://site/worlds/palette.txt", "http://site/worlds/top.txt",
                                        "http://other/abs.txt"}),
              urls);
    ASSERT_TRUE(viewer->waitFor([&] { return !viewer->received(PWM_URL_READ_OPEN).empty(); }, PATIENCE_MS));
    EXPECT_EQ("http://site/worlds/heights.dat", viewer->received(PWM_URL_READ_OPEN)[0].text);

    // The browser gave up on the second fetch: it is settled and released.
    PostMessageA(viewer->view, VWM_FETCH_FAILED, 2, 2);
    ASSERT_TRUE(viewer->waitFor([&] { return !viewer->received(PWM_CANCEL_FETCH).empty(); }, PATIENCE_MS));
    EXPECT_EQ("failed", viewer->stringProperty("fetch", "2"));
    EXPECT_EQ(2, viewer->received(PWM_CANCEL_FETCH)[0].lParam) << "the fetch id the plug-in gave";
    // A second notice of the same fetch, or one for no fetch, changes nothing.
    PostMessageA(viewer->view, VWM_FETCH_FAILED, 2, 2);
    PostMessageA(viewer->view, VWM_FETCH_FAILED, 2, 77);
    settle();
    EXPECT_EQ(1u, viewer->received(PWM_CANCEL_FETCH).size());
    expectRunsAndEnds();
}

TEST_F(HostileWorldsTest, TheViewFollowsThePluginWindowAndHidesWithIt) {
    ASSERT_TRUE(start("KVW 1\n"));
    ASSERT_NE(nullptr, viewer->view);
    auto overPlugin = [&] {
        RECT view, area;
        GetWindowRect(viewer->view, &view);
        GetClientRect(viewer->plugin, &area);
        MapWindowPoints(viewer->plugin, nullptr, reinterpret_cast<POINT*>(&area), 2);
        return EqualRect(&view, &area) != FALSE;
    };
    auto shown = [&] { return IsWindowVisible(viewer->view) != FALSE; };
    ASSERT_TRUE(viewer->waitFor([&] { return overPlugin() && shown(); }, PATIENCE_MS));

    SetWindowPos(viewer->frame, nullptr, 200, 150, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(viewer->waitFor(overPlugin, PATIENCE_MS)) << "the view stayed where the browser was";
    MoveWindow(viewer->plugin, 10, 20, 100, 80, TRUE);
    EXPECT_TRUE(viewer->waitFor(overPlugin, PATIENCE_MS)) << "the view kept its size";

    struct Step {
        const char* what;
        HWND window;
        int show;
        bool viewShown;
    };
    const Step steps[] = {
        {"the browser minimised", viewer->frame, SW_MINIMIZE, false},
        {"the browser restored", viewer->frame, SW_RESTORE, true},
        {"the browser hidden", viewer->frame, SW_HIDE, false},
        {"the browser shown", viewer->frame, SW_SHOWNA, true},
        {"the plug-in window hidden", viewer->plugin, SW_HIDE, false},
        {"the plug-in window shown", viewer->plugin, SW_SHOWNA, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ShowWindow(step.window, step.show);
        EXPECT_TRUE(viewer->waitFor([&] { return shown() == step.viewShown; }, PATIENCE_MS));
    }
    EXPECT_TRUE(overPlugin());
    expectRunsAndEnds();
}

namespace {

// One way a run of the fuzz driver can end, and what the harness must call it.
struct RunEndCase {
    const char* name;
    std::string program;
    std::string world;
    // What the case does to a viewer that runs, before it is closed.
    std::function<void(ViewerHarness&)> meanwhile;
    RunOutcome outcome;
    const char* why; // a part of the reason given, for the outcomes that are not clean
};

void endFromOutside(ViewerHarness& viewer) {
    DWORD id = 0;
    GetWindowThreadProcessId(viewer.view, &id);
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    TerminateProcess(process, 0xC0000005);
    WaitForSingleObject(process, PATIENCE_MS);
    CloseHandle(process);
}

} // namespace

// A viewer that could not be started is neither a refusal nor a crash, and a
// crash is told from a refusal and from an end on WM_CLOSE by the code.
TEST(ViewerRunEnds, AreToldApartByTheHarness) {
    const std::string taken = "KVW 1\nentity 1 wall box 0 0 5 1 1 1 #c03020\n";
    const RunEndCase cases[] = {
        {"a viewer program that is not there", programFolder() + "\\reference\\NOSUCH.EXE", taken, nullptr,
         RUN_NOT_STARTED, "could not be started (error 2)"},
        {"a world without its magic", viewerPath(), "KWV 1\n", nullptr, RUN_REFUSED, ""},
        {"a world it takes, closed", viewerPath(), taken, [](ViewerHarness&) {}, RUN_ENDED, ""},
        {"a viewer ended from outside while it runs", viewerPath(), taken, endFromOutside, RUN_CRASHED,
         "ended with c0000005 while it ran"},
    };
    std::string path = tempPath("run-end-") + ".kvw";
    for (const RunEndCase& c : cases) {
        SCOPED_TRACE(c.name);
        WorldFile world(path, c.world);
        ASSERT_TRUE(world.written);
        ViewerHarness viewer(c.program, path);
        RunResult result;
        bool running = waitForView(viewer, PATIENCE_MS, PATIENCE_MS, result);
        EXPECT_EQ(c.meanwhile != nullptr, running) << result.why;
        if (running) {
            c.meanwhile(viewer);
            result = closeView(viewer, PATIENCE_MS);
        }
        EXPECT_EQ(c.outcome, result.outcome) << result.why;
        EXPECT_NE(std::string::npos, result.why.find(c.why)) << result.why;
        EXPECT_EQ(c.outcome == RUN_ENDED || c.outcome == RUN_REFUSED, result.why.empty()) << result.why;
    }
    // A world that cannot be written is told from one that was.
    WorldFile unwritable(tempPath("no-such-folder-") + "\\world.kvw", taken);
    EXPECT_FALSE(unwritable.written);
    WorldFile sparse(path, taken, 1024 * 1024);
    EXPECT_TRUE(sparse.written);
}
