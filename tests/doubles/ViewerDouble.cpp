// A scripted stand-in for the viewer program. It reads its command line,
// checks the world file named there, creates its window and then, as the
// test asks through its environment, reports ready (TAVOLIN_VIEWER_READY
// "window", the default), reports a failed start ("fail") or stays silent
// ("silent"); it ends on the first WM_CLOSE, or ignores every WM_CLOSE when
// TAVOLIN_VIEWER_CLOSE is "ignore". Every message it receives is logged, with
// the text of the atoms of the notices, which it deletes as a viewer must.
// When TAVOLIN_VIEWER_CONTROL is "1" it also owns a viewer control window
// titled for its plug-in window, as the reference viewer does, so that a
// watchdog can find it; WM_CLOSE to that window is handled as to its own.
#include <cstdlib>
#include <cstring>

#include "DoubleLog.h"
#include "common/ViewerControl.h"
#include "viewer/protocol.h"

namespace {

bool ignoreClose;
HWND servedPlugin; // answered to the watchdog's question

void logNotice(UINT message, WPARAM wParam, LPARAM lParam) {
    ATOM atom = static_cast<ATOM>((message == VWM_FETCH_DONE ? wParam : lParam) & 0xFFFF);
    char text[256] = {};
    if (atom) {
        GlobalGetAtomNameA(atom, text, sizeof text);
        GlobalDeleteAtom(atom);
    }
    logLine("viewer notice %u %s", message, text);
}

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case VWM_WORLD_URL:
    case VWM_BASE_URL:
    case VWM_FETCH_DONE:
        logNotice(message, wParam, lParam);
        return 0;
    case VIEWER_CONTROL_QUERY:
        return reinterpret_cast<LRESULT>(servedPlugin);
    case WM_CLOSE:
        logLine("viewer close %s", ignoreClose ? "ignored" : "obeyed");
        if (!ignoreClose) DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        if (message >= WM_USER) {
            logLine("viewer message %u %ld %ld", message, static_cast<long>(wParam),
                    static_cast<long>(lParam));
            return 0;
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

// The plug-in window and the world's path from "/plugin:%d /BackgroundPalette /idle %s".
bool parseCommandLine(const char* commandLine, HWND& pluginWindow, std::string& worldPath) {
    const char* plugin = strstr(commandLine, "/plugin:");
    const char* idle = strstr(commandLine, "/idle ");
    if (!plugin || !idle) return false;
    pluginWindow = reinterpret_cast<HWND>(static_cast<INT_PTR>(atoi(plugin + 8)));
    worldPath = idle + 6;
    return true;
}

std::string checkWorld(const std::string& path) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return "missing";
    char magic[3] = {};
    size_t got = fread(magic, 1, 3, file);
    fseek(file, 0, SEEK_END);
    long size = ftell(file);
    fclose(file);
    return std::string(got == 3 && memcmp(magic, "KVW", 3) == 0 ? "KVW " : "bad ") + std::to_string(size);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    const char* commandLine = GetCommandLineA();
    logLine("viewer start %lu", GetCurrentProcessId());
    logLine("viewer commandline %s", commandLine);
    logLine("viewer directory %s", currentDirectory().c_str());
    ignoreClose = environmentText("TAVOLIN_VIEWER_CLOSE") == "ignore";

    HWND pluginWindow = nullptr;
    std::string worldPath;
    if (!parseCommandLine(commandLine, pluginWindow, worldPath)) {
        logLine("viewer bad command line");
        return 2;
    }
    logLine("viewer world %s", checkWorld(worldPath).c_str());
    servedPlugin = pluginWindow;

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "TavolinViewerDouble";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, windowClass.lpszClassName, "viewer", WS_POPUP, 0, 0, 10, 10, nullptr,
                                  nullptr, instance, nullptr);
    logLine("viewer window %ld", static_cast<long>(reinterpret_cast<INT_PTR>(window)));

    if (environmentText("TAVOLIN_VIEWER_CONTROL") == "1") {
        WNDCLASSA controlClass = windowClass;
        controlClass.lpszClassName = VIEWER_CONTROL_CLASS;
        RegisterClassA(&controlClass);
        char title[128];
        viewerControlTitle(pluginWindow, title, sizeof title);
        HWND control = CreateWindowExA(0, VIEWER_CONTROL_CLASS, title, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                       instance, nullptr);
        logLine("viewer control %ld", static_cast<long>(reinterpret_cast<INT_PTR>(control)));
    }

    std::string ready = environmentText("TAVOLIN_VIEWER_READY", "window");
    if (ready == "window")
        SendMessageA(pluginWindow, PWM_VIEWER_READY, reinterpret_cast<WPARAM>(window), 0);
    else if (ready == "fail")
        SendMessageA(pluginWindow, PWM_VIEWER_READY, 0, 0);
    logLine("viewer reported %s", ready.c_str());

    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    logLine("viewer exit");
    return 0;
}
