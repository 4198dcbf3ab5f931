// The baseline of the time-to-first-frame rows, the least that starting a
// viewer can cost: a GUI program that creates its window, reports it by a
// sent BENCH_BARE_STARTED to the benchmark window named on its command line
// (a decimal handle) and runs until that window is closed.
#include <windows.h>

#include <cstdlib>

#include "BenchShared.h"

namespace {

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR commandLine, int) {
    HWND bench = reinterpret_cast<HWND>(static_cast<INT_PTR>(strtol(commandLine, nullptr, 10)));
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "TavolinBenchBareStart";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, windowClass.lpszClassName, "bare start", WS_POPUP, 0, 0, 1, 1, nullptr,
                                  nullptr, instance, nullptr);
    if (!window) return 1;
    SendMessageA(bench, BENCH_BARE_STARTED, reinterpret_cast<WPARAM>(window), 0);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0)
        DispatchMessageA(&msg);
    return 0;
}
