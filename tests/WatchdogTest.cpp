// The reference watchdog Wardlin.exe with real processes: its single window,
// the browser windows it is told of, and the viewers it closes when a
// browser window goes away. Stand-in viewers are small programs that own a
// viewer control window titled for a plug-in window of a test browser.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "HostWindow.h"
#include "TestFolder.h"
#include "ViewerDoubles.h"
#include "common/ViewerControl.h"
#include "doubles/ControlWindow.h"
#include "doubles/DyingHost.h"
#include "viewer/programs.h"
#include "viewer/protocol.h"
#include "watchdog/ViewerCloser.h"
#include "watchdog/WatchdogQueries.h"

namespace {

// Long enough for any Wine process start and several watchdog checks; only
// an upper bound, never a measure of speed.
const DWORD PATIENCE_MS = 20000;

std::string programFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string full(path);
    return full.substr(0, full.find_last_of('\\'));
}

std::string builtWardlinPath() {
    return programFolder() + "\\reference\\" WATCHDOG_NAME ".exe";
}
std::string controlWindowPath() {
    return programFolder() + "\\doubles\\ControlWindow.exe";
}

// The watchdog acts only on the viewer installed beside it: each test
// installs the watchdog with a stand-in viewer under the viewer's name.
std::string watchdogFolder;
std::string wardlinPath() {
    return watchdogFolder + "\\" WATCHDOG_NAME ".exe";
}
std::string installedViewerPath() {
    return watchdogFolder + "\\" VIEWER_FILE_NAME;
}
std::string dyingHostPath() {
    return programFolder() + "\\doubles\\DyingHost.exe";
}
std::string pluginPath() {
    return programFolder() + "\\NPTAVOLIN.dll";
}

std::string number(HWND window) {
    return std::to_string(static_cast<long>(reinterpret_cast<INT_PTR>(window)));
}

// A program started for one test; it is terminated when the test leaves it running.
class Program {
  public:
    Program(const std::string& path, const std::string& arguments) {
        std::string line = "\"" + path + "\"" + (arguments.empty() ? "" : " " + arguments);
        std::vector<char> commandLine(line.begin(), line.end());
        commandLine.push_back('\0');
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &info))
            info = PROCESS_INFORMATION();
        if (info.hThread) CloseHandle(info.hThread);
    }
    ~Program() {
        if (!info.hProcess) return;
        if (running()) {
            TerminateProcess(info.hProcess, 1);
            WaitForSingleObject(info.hProcess, 5000);
        }
        CloseHandle(info.hProcess);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() const { return info.hProcess != nullptr; }
    DWORD id() const { return info.dwProcessId; }
    bool running() const { return info.hProcess && WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT; }
    bool waitEnded() const {
        return pumpUntil([&] { return !running(); }, PATIENCE_MS);
    }
    DWORD exitCode() const {
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(info.hProcess, &code);
        return code;
    }

  private:
    PROCESS_INFORMATION info = {};
};

DWORD ownerOf(HWND window) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    return processId;
}

// A window of the watchdog's class and title that another process owns:
// windows of that name this process makes are impostors.
HWND watchdogWindow() {
    for (HWND window = nullptr; (window = FindWindowExA(nullptr, window, WATCHDOG_CLASS, WATCHDOG_TITLE));)
        if (ownerOf(window) != GetCurrentProcessId()) return window;
    return nullptr;
}

// The watchdog's window once it exists, or null.
HWND waitForWatchdogWindow() {
    pumpUntil([] { return watchdogWindow() != nullptr; }, PATIENCE_MS);
    return watchdogWindow();
}

// The watchdog's answer to one of its queries, or -1 when it gave none.
long ask(HWND watchdog, UINT query, HWND window = nullptr) {
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(watchdog, query, 0, reinterpret_cast<LPARAM>(window), SMTO_NORMAL, PATIENCE_MS,
                             &answer))
        return -1;
    return static_cast<long>(answer);
}

bool waitKnown(HWND watchdog, HWND browser) {
    return pumpUntil([&] { return ask(watchdog, WARDLIN_KNOWS_WINDOW, browser) == 1; }, PATIENCE_MS);
}

// Makes the log the next program started appends to.
std::string logTo(const std::string& path) {
    SetEnvironmentVariableA("TAVOLIN_DOUBLE_LOG", path.c_str());
    return path;
}

// A stand-in viewer serving one plug-in window; it owns a control window of
// the viewer control class and does on WM_CLOSE what its mode says. Each one
// logs to a file of its own, since lines that two processes append at the
// same moment may not both arrive.
class StandInViewer {
  public:
    // Runs as the installed viewer, or, when foreign, from a program of
    // another name that only looks like one.
    StandInViewer(const TestFolder& folder, HWND pluginWindow, const char* mode, bool foreign = false)
        : logPath(logTo(folder.file("viewer-" + std::to_string(++serial) + ".log"))),
          program(foreign ? controlWindowPath() : installedViewerPath(), number(pluginWindow) + " " + mode) {
        SetEnvironmentVariableA("TAVOLIN_DOUBLE_LOG", nullptr);
        char title[128];
        viewerControlTitle(pluginWindow, title, sizeof title);
        pumpUntil([&] { return (control = FindWindowA(VIEWER_CONTROL_CLASS, title)) != nullptr; },
                  PATIENCE_MS);
    }

    // What it logged on each WM_CLOSE: "obeyed" or "ignored".
    std::vector<std::string> closes() const {
        std::string prefix = "control close " + std::to_string(program.id()) + " ";
        std::vector<std::string> found;
        std::ifstream file(logPath);
        for (std::string line; std::getline(file, line);)
            if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line.substr(prefix.size()));
        return found;
    }

    std::string logPath;
    Program program;
    HWND control = nullptr;

  private:
    static int serial;
};

int StandInViewer::serial = 0;

class WatchdogTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(nullptr, watchdogWindow()) << "a watchdog window exists before the test started one";
        watchdogFolder = folder.file("watchdog");
        CreateDirectoryA(watchdogFolder.c_str(), nullptr);
        ASSERT_TRUE(CopyFileA(builtWardlinPath().c_str(), wardlinPath().c_str(), FALSE));
        ASSERT_TRUE(CopyFileA(controlWindowPath().c_str(), installedViewerPath().c_str(), FALSE));
    }
    void TearDown() override {
        DeleteFileA(wardlinPath().c_str());
        DeleteFileA(installedViewerPath().c_str());
        RemoveDirectoryA(watchdogFolder.c_str());
    }

    TestFolder folder;
};
using Strings = std::vector<std::string>;

TEST_F(WatchdogTest, StartedWithAWindowNumberItOwnsTheHiddenWardlinWindowAndKeepsThatWindow) {
    BrowserWindow browser;
    Program watchdog(wardlinPath(), number(browser.frame.window));
    ASSERT_TRUE(watchdog.started()) << "could not start " << wardlinPath();
    HWND window = waitForWatchdogWindow();
    ASSERT_NE(nullptr, window) << "no window of class and title " WATCHDOG_NAME " appeared";
    EXPECT_EQ(watchdog.id(), ownerOf(window));
    EXPECT_FALSE(IsWindowVisible(window)) << "the watchdog's window is hidden";
    EXPECT_EQ(1, ask(window, WARDLIN_KNOWS_WINDOW, browser.frame.window));
    EXPECT_EQ(0, ask(window, WARDLIN_KNOWS_WINDOW, browser.child.window)) << "only the window it was told of";
    EXPECT_EQ(1, ask(window, WARDLIN_WINDOW_COUNT));
}

TEST_F(WatchdogTest, ASecondCopyHandsItsWindowToTheRunningOneAndExits) {
    BrowserWindow first, second;
    Program running(wardlinPath(), number(first.frame.window));
    HWND window = waitForWatchdogWindow();
    ASSERT_NE(nullptr, window) << "the first copy made no window";

    Program later(wardlinPath(), number(second.frame.window));
    ASSERT_TRUE(later.started());
    ASSERT_TRUE(later.waitEnded()) << "the second copy keeps running";
    EXPECT_EQ(0u, later.exitCode());
    EXPECT_EQ(window, watchdogWindow()) << "the running copy's window stays the only one";
    EXPECT_EQ(running.id(), ownerOf(watchdogWindow()));
    EXPECT_TRUE(waitKnown(window, second.frame.window)) << "the second copy's window was not handed over";
    EXPECT_EQ(1, ask(window, WARDLIN_KNOWS_WINDOW, first.frame.window));
    EXPECT_EQ(2, ask(window, WARDLIN_WINDOW_COUNT));
    EXPECT_TRUE(running.running());
}

TEST_F(WatchdogTest, BrowserWindowMessageAddsAWindowOnce) {
    BrowserWindow first, second, third;
    Program watchdog(wardlinPath(), number(first.frame.window));
    HWND window = waitForWatchdogWindow();
    ASSERT_NE(nullptr, window);

    PostMessageA(window, WDM_BROWSER_WINDOW, 0, reinterpret_cast<LPARAM>(second.frame.window));
    EXPECT_TRUE(waitKnown(window, second.frame.window)) << "WDM_BROWSER_WINDOW did not add the window";
    EXPECT_EQ(2, ask(window, WARDLIN_WINDOW_COUNT));

    // Posted messages are handled in order: once the third is known, the
    // repeated second has been handled too.
    PostMessageA(window, WDM_BROWSER_WINDOW, 0, reinterpret_cast<LPARAM>(second.frame.window));
    PostMessageA(window, WDM_BROWSER_WINDOW, 0, reinterpret_cast<LPARAM>(third.frame.window));
    ASSERT_TRUE(waitKnown(window, third.frame.window));
    EXPECT_EQ(3, ask(window, WARDLIN_WINDOW_COUNT)) << "a window told twice is kept once";
}

TEST_F(WatchdogTest, AMalformedCommandLineIsIgnoredAndTheWatchdogWaitsToBeTold) {
    const char* const arguments[] = {"", "abc", "12x", "1 2", "0", "99999999999999999999"};
    for (const char* argument : arguments) {
        SCOPED_TRACE(std::string("arguments \"") + argument + "\"");
        BrowserWindow browser;
        Program watchdog(wardlinPath(), argument);
        HWND window = waitForWatchdogWindow();
        ASSERT_NE(nullptr, window) << "no watchdog window";
        EXPECT_EQ(0, ask(window, WARDLIN_WINDOW_COUNT)) << "it keeps no window";

        PostMessageA(window, WDM_BROWSER_WINDOW, 0, reinterpret_cast<LPARAM>(browser.frame.window));
        EXPECT_TRUE(waitKnown(window, browser.frame.window)) << "it was told of a window and did not keep it";
        EXPECT_TRUE(watchdog.running());

        PostMessageA(window, WM_CLOSE, 0, 0);
        ASSERT_TRUE(watchdog.waitEnded()) << "WM_CLOSE did not end the watchdog";
    }
}

TEST_F(WatchdogTest, ClosesTheViewersABrowserLeftBehindAndLeavesTheOthers) {
    auto gone = std::make_unique<BrowserWindow>();
    auto kept = std::make_unique<BrowserWindow>();
    StandInViewer obeying(folder, gone->child.window, "obey");
    StandInViewer ignoring(folder, gone->child.window, "ignore");
    StandInViewer elsewhere(folder, kept->child.window, "obey");
    ASSERT_NE(nullptr, obeying.control) << "the obeying stand-in made no control window";
    ASSERT_NE(nullptr, ignoring.control) << "the ignoring stand-in made no control window";
    ASSERT_NE(nullptr, elsewhere.control) << "the third stand-in made no control window";

    Program watchdog(wardlinPath(), number(gone->frame.window));
    HWND window = waitForWatchdogWindow();
    ASSERT_NE(nullptr, window);
    PostMessageA(window, WDM_BROWSER_WINDOW, 0, reinterpret_cast<LPARAM>(kept->frame.window));
    ASSERT_TRUE(waitKnown(window, kept->frame.window));
    EXPECT_TRUE(obeying.program.running() && ignoring.program.running() && elsewhere.program.running())
        << "no viewer is closed while its browser window exists";

    gone.reset();
    ASSERT_TRUE(obeying.program.waitEnded()) << "the viewer of the browser that went is still running";
    EXPECT_EQ(static_cast<DWORD>(CONTROL_WINDOW_CLOSED_EXIT_CODE), obeying.program.exitCode())
        << "it should have ended by itself on WM_CLOSE";
    EXPECT_EQ(Strings{"obeyed"}, obeying.closes());

    ASSERT_TRUE(ignoring.program.waitEnded()) << "the viewer that ignores WM_CLOSE was not terminated";
    EXPECT_EQ(TERMINATED_VIEWER_EXIT_CODE, ignoring.program.exitCode());
    EXPECT_NE(0u, TERMINATED_VIEWER_EXIT_CODE)
        << "a terminated viewer must not look as if it ended by itself";
    EXPECT_EQ(Strings{"ignored"}, ignoring.closes()) << "it is asked to close before it is terminated";

    // The ignoring viewer has been terminated, so the check that went with
    // the browser window is over: the other viewer was left alone.
    EXPECT_TRUE(elsewhere.program.running()) << "the viewer whose plug-in window exists was ended";
    EXPECT_EQ(Strings{}, elsewhere.closes());
    EXPECT_TRUE(watchdog.running()) << "a browser window it knows remains";
    EXPECT_EQ(1, ask(window, WARDLIN_WINDOW_COUNT));

    // The last browser window goes: its viewer is closed and the watchdog ends.
    kept.reset();
    ASSERT_TRUE(elsewhere.program.waitEnded()) << "the last browser's viewer is still running";
    EXPECT_EQ(Strings{"obeyed"}, elsewhere.closes());
    ASSERT_TRUE(watchdog.waitEnded()) << "no browser window remains, yet the watchdog runs";
    EXPECT_EQ(0u, watchdog.exitCode());
}

TEST_F(WatchdogTest, EndsOnceNoBrowserWindowItKnowsRemains) {
    auto first = std::make_unique<BrowserWindow>();
    auto second = std::make_unique<BrowserWindow>();
    Program watchdog(wardlinPath(), number(first->frame.window));
    HWND window = waitForWatchdogWindow();
    ASSERT_NE(nullptr, window);
    PostMessageA(window, WDM_BROWSER_WINDOW, 0, reinterpret_cast<LPARAM>(second->frame.window));
    ASSERT_TRUE(waitKnown(window, second->frame.window));

    HWND firstFrame = first->frame.window;
    first.reset();
    EXPECT_TRUE(pumpUntil([&] { return ask(window, WARDLIN_KNOWS_WINDOW, firstFrame) == 0; }, PATIENCE_MS))
        << "the watchdog did not notice that a browser window went";
    EXPECT_EQ(1, ask(window, WARDLIN_WINDOW_COUNT));
    EXPECT_TRUE(watchdog.running()) << "one browser window remains";

    second.reset();
    ASSERT_TRUE(watchdog.waitEnded()) << "no browser window remains, yet the watchdog runs";
    EXPECT_EQ(0u, watchdog.exitCode());
    EXPECT_EQ(nullptr, watchdogWindow());
}

TEST_F(WatchdogTest, StartedForABrowserWindowThatIsAlreadyGoneItClosesItsViewersAndEnds) {
    auto browser = std::make_unique<BrowserWindow>();
    StandInViewer viewer(folder, browser->child.window, "obey");
    ASSERT_NE(nullptr, viewer.control);
    std::string frame = number(browser->frame.window);
    browser.reset();

    Program watchdog(wardlinPath(), frame);
    ASSERT_TRUE(viewer.program.waitEnded())
        << "the viewer of a browser that was gone at the start still runs";
    EXPECT_EQ(Strings{"obeyed"}, viewer.closes());
    ASSERT_TRUE(watchdog.waitEnded());
    EXPECT_EQ(0u, watchdog.exitCode());
}

TEST_F(WatchdogTest, ActsOnlyOnTheInstalledViewerAndAsksItWhichPluginWindowItServes) {
    auto gone = std::make_unique<BrowserWindow>();
    BrowserWindow kept;
    // A program of another image that owns a control window for the plug-in
    // window that will go: no viewer of ours, so it is left alone.
    StandInViewer foreign(folder, gone->child.window, "obey", true);
    // A viewer whose plug-in window lives on, its title changed by somebody
    // to name the plug-in window that will go.
    StandInViewer retitled(folder, kept.child.window, "obey");
    StandInViewer orphan(folder, gone->child.window, "ignore");
    ASSERT_TRUE(foreign.control && retitled.control && orphan.control) << "a stand-in made no control window";
    char title[128];
    viewerControlTitle(gone->child.window, title, sizeof title);
    ASSERT_TRUE(SetWindowTextA(retitled.control, title));

    Program watchdog(wardlinPath(), number(gone->frame.window));
    HWND window = waitForWatchdogWindow();
    ASSERT_NE(nullptr, window);
    PostMessageA(window, WDM_BROWSER_WINDOW, 0, reinterpret_cast<LPARAM>(kept.frame.window));
    ASSERT_TRUE(waitKnown(window, kept.frame.window));
    gone.reset();

    ASSERT_TRUE(orphan.program.waitEnded()) << "the orphaned viewer was not ended";
    EXPECT_EQ(TERMINATED_VIEWER_EXIT_CODE, orphan.program.exitCode());
    EXPECT_EQ(Strings{"ignored"}, orphan.closes());
    // The check that went with the browser window is over once the orphan
    // has been terminated: the others were judged in the same check.
    EXPECT_TRUE(foreign.program.running()) << "a process that is no installed viewer was ended";
    EXPECT_EQ(Strings{}, foreign.closes());
    EXPECT_TRUE(retitled.program.running()) << "a viewer whose plug-in window exists was ended";
    EXPECT_EQ(Strings{}, retitled.closes());
}

// What another process of the same user may hold: the single-copy mutex, or
// a window of the watchdog's class and title. Neither keeps a new watchdog
// from watching.
struct ImpostorCase {
    const char* name;
    bool holdsMutex;
    bool ownsWindow;
};

const ImpostorCase impostorCases[] = {
    {"a foreign process holds the mutex", true, false},
    {"a foreign process owns a Wardlin window", false, true},
    {"a foreign process holds both", true, true},
};

TEST_F(WatchdogTest, AForeignHolderOfTheMutexOrTheWindowNameDoesNotStopTheWatchdog) {
    for (const ImpostorCase& c : impostorCases) {
        SCOPED_TRACE(c.name);
        HANDLE mutex = c.holdsMutex ? CreateMutexA(nullptr, TRUE, "Wardlin single running copy") : nullptr;
        HWND impostor = nullptr;
        if (c.ownsWindow) {
            WNDCLASSA windowClass = {};
            windowClass.lpfnWndProc = DefWindowProcA;
            windowClass.hInstance = GetModuleHandleA(nullptr);
            windowClass.lpszClassName = WATCHDOG_CLASS;
            RegisterClassA(&windowClass);
            impostor = CreateWindowExA(0, WATCHDOG_CLASS, WATCHDOG_TITLE, WS_POPUP, 0, 0, 0, 0, nullptr,
                                       nullptr, GetModuleHandleA(nullptr), nullptr);
            ASSERT_NE(nullptr, impostor);
        }
        auto browser = std::make_unique<BrowserWindow>();
        StandInViewer viewer(folder, browser->child.window, "obey");
        Program watchdog(wardlinPath(), number(browser->frame.window));
        HWND window = waitForWatchdogWindow();
        EXPECT_NE(nullptr, window) << "the watchdog made no window of its own";
        if (window) {
            EXPECT_TRUE(waitKnown(window, browser->frame.window)) << "it does not watch its window";
        }
        EXPECT_TRUE(watchdog.running()) << "it handed over to the impostor";
        browser.reset();
        EXPECT_TRUE(viewer.program.waitEnded()) << "the viewer its browser left behind still runs";
        EXPECT_TRUE(watchdog.waitEnded());
        if (impostor) DestroyWindow(impostor);
        if (mutex) {
            ReleaseMutex(mutex);
            CloseHandle(mutex);
        }
    }
}

// An install folder of its own holding the viewer double and the reference
// watchdog, named by the registry while it lives. Every viewer and watchdog
// still running from it is ended, and the folder removed, when it goes.
class InstallFolder {
  public:
    explicit InstallFolder(const TestFolder& folder) : path(folder.file("install")) {
        CreateDirectoryA(path.c_str(), nullptr);
        copied =
            CopyFileA((programFolder() + "\\doubles\\" VIEWER_FILE_NAME).c_str(), viewer().c_str(), FALSE) &&
            CopyFileA(builtWardlinPath().c_str(), watchdog().c_str(), FALSE);
        setInstallFolder(path);
    }
    ~InstallFolder() {
        for (DWORD id : ended)
            endProcess(id);
        if (HWND window = watchdogWindow()) endProcess(ownerOf(window));
        removeInstallFolder();
        DeleteFileA(viewer().c_str());
        DeleteFileA(watchdog().c_str());
        RemoveDirectoryA(path.c_str());
    }
    InstallFolder(const InstallFolder&) = delete;
    InstallFolder& operator=(const InstallFolder&) = delete;

    std::string viewer() const { return path + "\\" VIEWER_FILE_NAME; }
    std::string watchdog() const { return path + "\\" WATCHDOG_NAME ".exe"; }
    // A process to end, should the test leave it running.
    void endAtLast(DWORD processId) { ended.push_back(processId); }

    std::string path;
    bool copied = false;

  private:
    static void endProcess(DWORD processId) {
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId)) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
    }
    std::vector<DWORD> ended;
};

std::vector<std::string> logLines(const std::string& path, const std::string& prefix) {
    std::vector<std::string> found;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line.substr(prefix.size()));
    return found;
}

std::string wholeLog(const std::string& path) {
    std::string text;
    for (const std::string& line : logLines(path, ""))
        text += "\n  " + line;
    return text;
}

struct DyingHostCase {
    const char* viewerClose; // what the viewer double does on WM_CLOSE
    Strings closes;          // what it logs on each WM_CLOSE
    bool endsByItself;       // whether it logs its own end, or is terminated
};

const DyingHostCase dyingHostCases[] = {
    {"obey", {"obeyed"}, true},
    {"ignore", {"ignored"}, false},
};

TEST_F(WatchdogTest,
       AHostThatDiesWithoutDestroyingItsInstancesLeavesNoViewerRunningOnceTheWatchdogHasNoticed) {
    for (const DyingHostCase& c : dyingHostCases) {
        SCOPED_TRACE(std::string("viewer that does \"") + c.viewerClose + "\" on WM_CLOSE");
        InstallFolder install(folder);
        ASSERT_TRUE(install.copied) << "could not copy the viewer double and the watchdog to "
                                    << install.path;
        std::string log = folder.file(std::string("host-") + c.viewerClose + ".log");
        SetEnvironmentVariableA("TAVOLIN_DOUBLE_LOG", log.c_str());
        SetEnvironmentVariableA("TAVOLIN_VIEWER_READY", "window");
        SetEnvironmentVariableA("TAVOLIN_VIEWER_CLOSE", c.viewerClose);
        SetEnvironmentVariableA("TAVOLIN_VIEWER_CONTROL", "1");
        Program host(dyingHostPath(), "\"" + pluginPath() + "\"");
        for (const char* name :
             {"TAVOLIN_DOUBLE_LOG", "TAVOLIN_VIEWER_READY", "TAVOLIN_VIEWER_CLOSE", "TAVOLIN_VIEWER_CONTROL"})
            SetEnvironmentVariableA(name, nullptr);
        ASSERT_TRUE(host.started()) << "could not start " << dyingHostPath();
        ASSERT_TRUE(host.waitEnded()) << "the host did not end; its log:" << wholeLog(log);

        Strings viewers = logLines(log, "viewer start ");
        for (const std::string& id : viewers)
            install.endAtLast(strtoul(id.c_str(), nullptr, 10));
        ASSERT_EQ(static_cast<DWORD>(DYING_HOST_DIED_EXIT_CODE), host.exitCode())
            << "the host did not get a viewer running; its log:" << wholeLog(log);
        ASSERT_EQ(1u, viewers.size()) << wholeLog(log);
        EXPECT_EQ(1u, logLines(log, "viewer control ").size()) << "the viewer double made no control window";

        DWORD viewer = strtoul(viewers[0].c_str(), nullptr, 10);
        HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, viewer);
        if (process) {
            bool ended =
                pumpUntil([&] { return WaitForSingleObject(process, 0) == WAIT_OBJECT_0; }, PATIENCE_MS);
            CloseHandle(process);
            ASSERT_TRUE(ended) << "the viewer of the host that died is still running; the log:"
                               << wholeLog(log);
        }
        EXPECT_EQ(c.closes, logLines(log, "viewer close ")) << wholeLog(log);
        EXPECT_EQ(c.endsByItself, logLines(log, "viewer exit").size() == 1u)
            << (c.endsByItself ? "the viewer should have ended by itself on WM_CLOSE"
                               : "the viewer that ignores WM_CLOSE should have been terminated")
            << wholeLog(log);
        EXPECT_TRUE(pumpUntil([] { return watchdogWindow() == nullptr; }, PATIENCE_MS))
            << "the watchdog runs on after the only browser window it knew went";
    }
}

} // namespace
