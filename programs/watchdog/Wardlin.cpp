// The watchdog. It keeps the set of browser top-level windows it was told of
// (on its command line, or later in WDM_BROWSER_WINDOW to its window of class
// and title "Wardlin"), checks them on a timer, and when one has gone closes
// every viewer whose plug-in window went with it. It ends once none of the
// browser windows it knows remains. Only one copy runs at a time: a later
// copy hands its window to the running one and exits. It acts only on
// processes whose image is the installed viewer beside it, and hands over
// only to a window of a process whose image is its own.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "ViewerCloser.h"
#include "WatchdogQueries.h"
#include "viewer/programs.h"
#include "viewer/protocol.h"

namespace {

// Held by the running copy from before its window exists until after it is
// gone, so that two copies started at once do not both become the watchdog.
const char* const SINGLE_COPY_MUTEX = "Wardlin single running copy";
const UINT_PTR CHECK_TIMER = 1;
const UINT CHECK_INTERVAL_MS = 500;
// How often a copy that waits for the running one looks for its window.
const DWORD LOOK_AGAIN_MS = 50;
// How long a copy waits for the mutex before it runs without it: a running
// copy holds it only while it starts or ends, so a holder that keeps it
// longer is no watchdog of ours.
const DWORD MUTEX_PATIENCE_MS = 3000;

// This program's own image, and the viewer installed beside it.
std::string ownImage() {
    char path[MAX_PATH * 2] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return length && length < sizeof path ? path : "";
}

std::string installedViewer() {
    std::string own = ownImage();
    return own.substr(0, own.find_last_of("\\/") + 1) + VIEWER_FILE_NAME;
}

class Watchdog {
  public:
    void add(HWND browser) {
        if (!browser || knows(browser)) return;
        browsers.push_back(browser);
    }
    bool knows(HWND browser) const {
        return std::find(browsers.begin(), browsers.end(), browser) != browsers.end();
    }
    size_t count() const { return browsers.size(); }

    // Forgets the browser windows that no longer exist, closes the viewers
    // they left behind and, when none remains, destroys the watchdog's window.
    void check(HWND self) {
        size_t before = browsers.size();
        browsers.erase(std::remove_if(browsers.begin(), browsers.end(), [](HWND w) { return !IsWindow(w); }),
                       browsers.end());
        if (browsers.size() == before) return;
        closeOrphanedViewers(viewerImage.c_str());
        // Windows told while the viewers were being closed still count.
        MSG msg;
        while (PeekMessageA(&msg, self, WDM_BROWSER_WINDOW, WDM_BROWSER_WINDOW, PM_REMOVE))
            add(reinterpret_cast<HWND>(msg.lParam));
        if (browsers.empty()) DestroyWindow(self);
    }

  private:
    std::vector<HWND> browsers;
    std::string viewerImage = installedViewer();
};

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* watchdog = reinterpret_cast<Watchdog*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!watchdog) return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case WDM_BROWSER_WINDOW:
        watchdog->add(reinterpret_cast<HWND>(lParam));
        return 0;
    case WARDLIN_KNOWS_WINDOW:
        return watchdog->knows(reinterpret_cast<HWND>(lParam)) ? 1 : 0;
    case WARDLIN_WINDOW_COUNT:
        return static_cast<LRESULT>(watchdog->count());
    case WM_TIMER:
        if (wParam == CHECK_TIMER) watchdog->check(window);
        return 0;
    case WM_DESTROY:
        KillTimer(window, CHECK_TIMER);
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

// The browser window named by the one argument in signed decimal, or null
// when the command line holds anything else (no argument, more than one, a
// number with trailing characters, out of range, or zero).
HWND windowFromCommandLine(const char* commandLine) {
    const char* at = commandLine;
    if (*at == '"') {
        ++at;
        while (*at && *at != '"')
            ++at;
        if (*at == '"') ++at;
    } else {
        while (*at && !isSpace(*at))
            ++at;
    }
    while (isSpace(*at))
        ++at;
    if (!*at) return nullptr;
    char* end = nullptr;
    errno = 0;
    long value = strtol(at, &end, 10);
    if (end == at || errno == ERANGE) return nullptr;
    while (isSpace(*end))
        ++end;
    if (*end) return nullptr;
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(value));
}

// The window of a running watchdog: one of class and title Wardlin whose
// process's image is this program's own. Windows of that name that any
// other process made are passed over.
HWND runningWatchdog() {
    std::string own = ownImage();
    for (HWND window = nullptr; (window = FindWindowExA(nullptr, window, WATCHDOG_CLASS, WATCHDOG_TITLE));) {
        DWORD processId = 0;
        GetWindowThreadProcessId(window, &processId);
        if (processId != GetCurrentProcessId() && samePath(windowImage(window).c_str(), own.c_str()))
            return window;
    }
    return nullptr;
}

// Hands the window to a running watchdog; false when none runs.
bool handOver(HWND browser) {
    HWND running = runningWatchdog();
    if (!running) return false;
    if (browser) PostMessageA(running, WDM_BROWSER_WINDOW, 0, reinterpret_cast<LPARAM>(browser));
    return true;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    HWND told = windowFromCommandLine(GetCommandLineA());
    if (handOver(told)) return 0;

    // Become the running copy, unless one that is starting up or ending
    // holds the mutex: then hand over once its window shows, or take over
    // once it has gone.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, SINGLE_COPY_MUTEX);
    bool owned = false;
    if (mutex) {
        for (DWORD start = GetTickCount(); GetTickCount() - start < MUTEX_PATIENCE_MS;) {
            DWORD waited = WaitForSingleObject(mutex, LOOK_AGAIN_MS);
            if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
                owned = true;
                break;
            }
            if (waited == WAIT_FAILED) break;
            if (handOver(told)) {
                CloseHandle(mutex);
                return 0;
            }
        }
    }

    Watchdog watchdog;
    watchdog.add(told);

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = WATCHDOG_CLASS;
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, WATCHDOG_CLASS, WATCHDOG_TITLE, WS_POPUP, 0, 0, 0, 0,
                                  nullptr, nullptr, instance, &watchdog);
    int result = 1;
    if (window && SetTimer(window, CHECK_TIMER, CHECK_INTERVAL_MS, nullptr)) {
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0)
            DispatchMessageA(&msg);
        result = 0;
    } else if (window) {
        DestroyWindow(window);
    }
    if (owned) ReleaseMutex(mutex);
    if (mutex) CloseHandle(mutex);
    return result;
}
