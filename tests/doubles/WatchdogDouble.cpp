// A stand-in for the watchdog program. It logs its command line and current
// directory; when TAVOLIN_WATCHDOG_WINDOW is "1" it also owns a window of
// class and title "Wardlin", logs what that window receives and runs until
// the window is closed.
#include "DoubleLog.h"
#include "viewer/programs.h"

namespace {

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_USER) {
        logLine("watchdog message %u %ld %ld", message, static_cast<long>(wParam), static_cast<long>(lParam));
        return 0;
    }
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    logLine("watchdog commandline %s", GetCommandLineA());
    logLine("watchdog directory %s", currentDirectory().c_str());
    if (environmentText("TAVOLIN_WATCHDOG_WINDOW") != "1") return 0;

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = WATCHDOG_CLASS;
    RegisterClassA(&windowClass);
    CreateWindowExA(0, WATCHDOG_CLASS, WATCHDOG_TITLE, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, instance,
                    nullptr);
    logLine("watchdog window");
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    logLine("watchdog exit");
    return 0;
}
