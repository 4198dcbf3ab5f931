// Start-up and the viewer's two windows. Started by the plug-in as
// TAVOLIN.EXE /plugin:<window> /BackgroundPalette /idle <world file>.
#include <cstdlib>
#include <cstring>

#include "Clock.h"
#include "Viewer.h"
#include "common/ViewerControl.h"

namespace {

const char* const VIEW_CLASS = "TavolinViewerView";

Viewer viewer;

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return viewer.viewMessage(window, message, wParam, lParam);
}

LRESULT CALLBACK controlProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return viewer.controlMessage(window, message, wParam, lParam);
}

std::string environment(const char* name) {
    char value[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length && length < sizeof value ? value : "";
}

// The world read on a thread of its own, while the starting thread makes
// the view's window: the two take about as long as each other.
struct WorldLoad {
    const std::string* path;
    World* world;
    std::string* error;
    bool loaded;
    double took; // seconds

    static DWORD WINAPI run(void* parameter) {
        WorldLoad& load = *static_cast<WorldLoad*>(parameter);
        double began = clockSeconds();
        load.loaded = loadWorld(*load.path, *load.world, *load.error);
        load.took = clockSeconds() - began;
        return 0;
    }
};

} // namespace

bool Viewer::start(const char* commandLine, HINSTANCE instance) {
    startedAt = clockSeconds();
    const char* pluginArgument = strstr(commandLine, "/plugin:");
    const char* idle = strstr(commandLine, "/idle ");
    if (!pluginArgument || !idle) return false;
    plugin = reinterpret_cast<HWND>(static_cast<INT_PTR>(strtol(pluginArgument + 8, nullptr, 10)));
    std::string path = idle + 6; // runs to the end of the line, spaces and all
    snapshot = environment("TAVOLIN_VIEWER_SNAPSHOT");
    timing = environment("TAVOLIN_VIEWER_TIMING");
    if (!IsWindow(plugin)) return false;

    // A world that cannot be read, or breaks a limit of the format, is
    // reported as a failed start before it can cost more memory. Meanwhile
    // the view's window is made, hidden: nobody knows of it before the
    // ready report, and a failed start takes it away again. The control
    // window, which watchdogs look for and ask, is made once the world is
    // read.
    std::string error;
    WorldLoad load = {&path, &world, &error, false, 0};
    HANDLE reader = CreateThread(nullptr, 0, WorldLoad::run, &load, 0, nullptr);
    if (!reader) WorldLoad::run(&load);
    makeView(instance);
    viewMadeAt = clockSeconds();
    if (reader) {
        WaitForSingleObject(reader, INFINITE);
        CloseHandle(reader);
    }
    loadedAt = clockSeconds();
    loadTook = load.took;
    if (!load.loaded) {
        if (view) DestroyWindow(view);
        view = nullptr;
        failStart(error);
        return false;
    }
    // The status line names the world as the file gave it: a page may add
    // entities from inside the ready report, before the status goes out.
    loadedStatus = "Tavolin viewer: " + std::to_string(world.entities.size()) + " entities";
    free = world.viewpoints.front();
    viewpointId = free.id;
    if (!makeControl(instance) || !view) {
        failStart("cannot create the viewer's windows");
        return false;
    }
    followPluginWindow();
    windowsAt = clockSeconds();
    SendMessageA(plugin, PWM_VIEWER_READY, reinterpret_cast<WPARAM>(view), 0);
    readyAt = clockSeconds();
    SetTimer(control, WATCH_TIMER, WATCH_INTERVAL_MS, nullptr);

    // Further files and streamed data are asked for from the message loop,
    // like every other request of the viewer's own: by then the world's
    // base URL, posted by the plug-in when it heard of the ready view, has
    // arrived before this message.
    PostMessageA(view, VIEWER_START_DOWNLOADS, 0, 0);
    return true;
}

void Viewer::failStart(const std::string& reason) {
    // Nothing is logged; a debugger sees why.
    OutputDebugStringA(("TAVOLIN: failed start: " + reason + "\n").c_str());
    SendMessageA(plugin, PWM_VIEWER_READY, 0, 0);
}

void Viewer::makeView(HINSTANCE instance) {
    WNDCLASSA viewClass = {};
    viewClass.lpfnWndProc = viewProcedure;
    viewClass.hInstance = instance;
    viewClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    viewClass.lpszClassName = VIEW_CLASS;
    RegisterClassA(&viewClass);
    // A borderless window of its own laid over the plug-in window's client
    // area: it draws and is read back in this process, whatever process
    // owns the plug-in window. It is owned by the browser's top-level
    // window, so that it stays above it, and follows the plug-in window on
    // the watch timer: moved with it, hidden with it.
    view = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, VIEW_CLASS, "TAVOLIN", WS_POPUP, 0, 0, 1, 1,
                           GetAncestor(plugin, GA_ROOT), nullptr, instance, nullptr);
}

bool Viewer::makeControl(HINSTANCE instance) {
    WNDCLASSA controlClass = {};
    controlClass.lpfnWndProc = controlProcedure;
    controlClass.hInstance = instance;
    controlClass.lpszClassName = VIEWER_CONTROL_CLASS;
    RegisterClassA(&controlClass);
    char title[128];
    viewerControlTitle(plugin, title, sizeof title);
    control = CreateWindowExA(0, VIEWER_CONTROL_CLASS, title, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                              instance, nullptr);
    return control != nullptr;
}

LRESULT Viewer::viewMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    bool handled = false;
    if (message >= WM_USER && message < WM_APP) {
        LRESULT result = request(message, wParam, lParam, handled);
        if (handled) return result;
    }
    switch (message) {
    case VIEWER_START_DOWNLOADS:
        startDownloads();
        return 0;
    case VIEWER_ENTITY_CREATED:
        ask(PWM_ENTITY_CREATED, 1, static_cast<LPARAM>(wParam), 0);
        repaint();
        return 0;
    case WM_COPYDATA:
        return copyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        repaint();
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEMOVE:
        mouseMove({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return 0;
    case WM_MOUSELEAVE:
        mouseLeave();
        return 0;
    case WM_LBUTTONDOWN:
        click({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return 0;
    case WM_CLOSE:
        DestroyWindow(control);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT Viewer::controlMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == VIEWER_CONTROL_QUERY) return reinterpret_cast<LRESULT>(plugin);
    switch (message) {
    case WM_TIMER:
        if (wParam == WATCH_TIMER) {
            if (!IsWindow(plugin)) {
                DestroyWindow(window);
                return 0;
            }
            followPluginWindow();
        }
        if (wParam == MOVEMENT_TIMER && movementValues) ask(PWM_GET_MOVEMENT_VALUES, 0, 0, 0);
        if (wParam == READ_TIMER) pullReads();
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        if (IsWindow(view)) DestroyWindow(view);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    if (!viewer.start(GetCommandLineA(), instance)) return 1;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
