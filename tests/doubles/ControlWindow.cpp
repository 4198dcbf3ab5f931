// A stand-in for a running viewer as the watchdog sees it: a hidden top-level
// control window of the viewer control class, titled for the plug-in window
// given as the first argument. The second argument says what it does on
// WM_CLOSE: "obey" ends the program with CONTROL_WINDOW_CLOSED_EXIT_CODE,
// "ignore" keeps it running. It never watches the plug-in window itself, so
// whatever ends it is someone else's doing. Each event is appended to the log
// named by TAVOLIN_DOUBLE_LOG.
#include <cstdlib>
#include <cstring>

#include "ControlWindow.h"
#include "DoubleLog.h"
#include "common/ViewerControl.h"

namespace {

bool ignoreClose;
HWND servedPlugin; // answered to the watchdog's question

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case VIEWER_CONTROL_QUERY:
        return reinterpret_cast<LRESULT>(servedPlugin);
    case WM_CLOSE:
        logLine("control close %lu %s", GetCurrentProcessId(), ignoreClose ? "ignored" : "obeyed");
        if (!ignoreClose) DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(CONTROL_WINDOW_CLOSED_EXIT_CODE);
        return 0;
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    if (__argc != 3) {
        logLine("control bad command line %s", GetCommandLineA());
        return 2;
    }
    HWND pluginWindow = reinterpret_cast<HWND>(static_cast<INT_PTR>(strtol(__argv[1], nullptr, 10)));
    ignoreClose = strcmp(__argv[2], "ignore") == 0;
    servedPlugin = pluginWindow;

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = VIEWER_CONTROL_CLASS;
    RegisterClassA(&windowClass);
    char title[128];
    viewerControlTitle(pluginWindow, title, sizeof title);
    CreateWindowExA(WS_EX_TOOLWINDOW, VIEWER_CONTROL_CLASS, title, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                    instance, nullptr);
    logLine("control start %lu %s", GetCurrentProcessId(), title);

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    logLine("control exit %lu", GetCurrentProcessId());
    return static_cast<int>(msg.wParam);
}
