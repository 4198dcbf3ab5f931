#include "HostWindow.h"

#include <cstring>

namespace {

const char* const RECORDING_CLASS = "TavolinHostWindow";

void registerClass(const char* name) {
    WNDCLASSA known;
    if (GetClassInfoA(GetModuleHandleA(nullptr), name, &known)) return;
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = RecordingWindow::procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.lpszClassName = name;
    RegisterClassA(&windowClass);
}

} // namespace

const char* const PLUGIN_WINDOW_CLASS = "GeckoPluginWindow";

RecordingWindow::RecordingWindow(HWND parent, int width, int height, bool visible, const char* className) {
    const char* name = className ? className : RECORDING_CLASS;
    registerClass(name);
    DWORD style = (parent ? WS_CHILD | WS_CLIPSIBLINGS : WS_OVERLAPPEDWINDOW) | (visible ? WS_VISIBLE : 0);
    RECT frame = {0, 0, width, height};
    if (!parent) AdjustWindowRect(&frame, style, FALSE);
    window = CreateWindowExA(0, name, parent ? "plug-in area" : "Tavolin host", style, 0, 0,
                             frame.right - frame.left, frame.bottom - frame.top, parent, nullptr,
                             GetModuleHandleA(nullptr), this);
}

RecordingWindow::~RecordingWindow() {
    if (window && IsWindow(window)) DestroyWindow(window);
}

std::vector<ReceivedMessage> RecordingWindow::received(UINT message) const {
    std::vector<ReceivedMessage> found;
    for (const ReceivedMessage& m : log)
        if (m.message == message) found.push_back(m);
    return found;
}

LRESULT CALLBACK RecordingWindow::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<RecordingWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (self) {
        self->log.push_back({message, wParam, lParam});
        if (self->watcher) self->watcher(self->log.back());
    }
    if (message == WM_NCDESTROY && self) {
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        self->window = nullptr;
    }
    if (message >= WM_USER && self) return self->privateAnswer;
    return DefWindowProcA(window, message, wParam, lParam);
}

BrowserWindow::BrowserWindow(int width, int height)
    : frame(nullptr, width, height), child(frame.window, width, height, true, PLUGIN_WINDOW_CLASS),
      width(width), height(height) {}

NPWindow BrowserWindow::npWindow() const {
    NPWindow result = {};
    result.window = child.window;
    result.width = width;
    result.height = height;
    result.clipRect.right = static_cast<uint16>(width);
    result.clipRect.bottom = static_cast<uint16>(height);
    result.type = NPWindowTypeWindow;
    return result;
}

void BrowserWindow::paintNow() {
    UpdateWindow(frame.window);
    UpdateWindow(child.window);
}

HWND goneWindow() {
    HWND window = CreateWindowExA(0, "STATIC", "gone", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(window);
    return window;
}

void pumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

std::vector<ReceivedMessage> takePosted(HWND window, UINT message) {
    std::vector<ReceivedMessage> found;
    MSG msg;
    while (PeekMessageA(&msg, window, message, message, PM_REMOVE))
        found.push_back({msg.message, msg.wParam, msg.lParam});
    return found;
}

std::string messageBoxText(HWND box) {
    std::string text;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char className[64] = {}, childText[2048] = {};
        GetClassNameA(child, className, sizeof className);
        GetWindowTextA(child, childText, sizeof childText);
        if (_stricmp(className, "Static") == 0 && strlen(childText) > text.size()) text = childText;
    }
    return text;
}
