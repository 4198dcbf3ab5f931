#include "PluginProcess.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const char OLD_PROCEDURE[] = "TavolinHostNeuteredFormer";

// A message kept for after the call.
struct Deferred {
    enum Kind { SEND, COPY_DATA, SETTING, UPDATE, REDRAW, WINDOW_POSITION, STYLE } kind;
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::vector<char> data; // WM_COPYDATA's record, WM_SETTINGCHANGE's text
    ULONG_PTR dataKind;
    RECT update;        // WM_PAINT's update area
    WINDOWPOS position; // WM_WINDOWPOSCHANGED
};

// The mode a program starts in: TAVOLIN_BROWSER_PROCESS=plugin turns it on,
// so that a test program runs its cases against such a browser as well.
bool modeOfEnvironment() {
    const char* value = getenv("TAVOLIN_BROWSER_PROCESS");
    return value && strcmp(value, "plugin") == 0;
}

bool mode = modeOfEnvironment();
int depth = 0;       // neutered calls in progress
bool lifted = false; // the browser acts on the embed: procedures are the windows' own
std::vector<HWND> neutered;
std::vector<Deferred> kept;
NeuteringFigures figures;

bool isBrowserWindow(HWND window) {
    char name[256] = {};
    if (!GetClassNameA(window, name, sizeof name)) return false;
    return strncmp(name, "Mozilla", 7) == 0 || strncmp(name, "Gecko", 5) == 0;
}

void keep(Deferred::Kind kind, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Deferred message_ = {};
    message_.kind = kind;
    message_.window = window;
    message_.message = message;
    message_.wParam = wParam;
    message_.lParam = lParam;
    kept.push_back(message_);
    ++figures.deferred;
}

LRESULT CALLBACK neuteredProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC former = reinterpret_cast<WNDPROC>(GetPropA(window, OLD_PROCEDURE));
    // Left in a chain that another party laid over it during the call: it
    // forwards once the call is over.
    if (depth == 0 || lifted)
        return former ? CallWindowProcA(former, window, message, wParam, lParam)
                      : DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
    case WM_ACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_CANCELMODE:
    case WM_CAPTURECHANGED:
    case WM_CHILDACTIVATE:
    case WM_DESTROY:
    case WM_ENABLE:
    case WM_IME_NOTIFY:
    case WM_IME_SETCONTEXT:
    case WM_KILLFOCUS:
    case WM_MOUSEWHEEL:
    case WM_NCDESTROY:
    case WM_PARENTNOTIFY:
    case WM_SETFOCUS:
    case WM_SYSCOMMAND:
    case WM_DISPLAYCHANGE:
    case WM_SHOWWINDOW:
    case WM_THEMECHANGED:
    case WM_SETICON:
        keep(Deferred::SEND, window, message, wParam, lParam);
        return 0;
    case WM_DEVICECHANGE:
    case WM_POWERBROADCAST:
    case WM_NCACTIVATE:
    case WM_SETCURSOR:
        keep(Deferred::SEND, window, message, wParam, lParam);
        return TRUE;
    case WM_MOUSEACTIVATE:
        keep(Deferred::SEND, window, message, wParam, lParam);
        return MA_NOACTIVATE;
    case WM_ERASEBKGND:
        keep(Deferred::REDRAW, window, message, 0, 0);
        return 0;
    case WM_PAINT: {
        // Validated now and painted again after the call.
        keep(Deferred::UPDATE, window, message, 0, 0);
        RECT& update = kept.back().update;
        if (GetUpdateRect(window, &update, FALSE))
            ValidateRect(window, &update);
        else
            SetRectEmpty(&update);
        return 0;
    }
    case WM_WINDOWPOSCHANGED:
        keep(Deferred::WINDOW_POSITION, window, message, 0, 0);
        kept.back().position = *reinterpret_cast<const WINDOWPOS*>(lParam);
        return 0;
    case WM_STYLECHANGED:
        keep(Deferred::STYLE, window, message, wParam,
             static_cast<LPARAM>(reinterpret_cast<const STYLESTRUCT*>(lParam)->styleNew));
        return 0;
    case WM_COPYDATA: {
        keep(Deferred::COPY_DATA, window, message, wParam, 0);
        const COPYDATASTRUCT* record = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (record) {
            kept.back().dataKind = record->dwData;
            if (record->cbData && record->lpData)
                kept.back().data.assign(static_cast<const char*>(record->lpData),
                                        static_cast<const char*>(record->lpData) + record->cbData);
        }
        return TRUE;
    }
    case WM_SETTINGCHANGE: {
        // Its text is copied: the sender's lives only as long as the send.
        keep(Deferred::SETTING, window, message, wParam, 0);
        if (const char* text = reinterpret_cast<const char*>(lParam))
            kept.back().data.assign(text, text + strlen(text) + 1);
        return 0;
    }
    case WM_ENTERIDLE:
    case WM_GETICON:
    case WM_NCPAINT:
    case WM_GETMINMAXINFO:
    case WM_GETTEXT:
    case WM_NCHITTEST:
    case WM_STYLECHANGING:
    case WM_WINDOWPOSCHANGING:
    case WM_NCCALCSIZE:
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_SYNCPAINT:
        return 0;
    default:
        // Unknown to the neutered procedure: the window never sees it.
        ++figures.lost;
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

BOOL CALLBACK neuterOne(HWND window, LPARAM) {
    if (!isBrowserWindow(window) || GetPropA(window, OLD_PROCEDURE)) return TRUE;
    LONG_PTR former = GetWindowLongPtrA(window, GWLP_WNDPROC);
    if (!former || former == reinterpret_cast<LONG_PTR>(neuteredProcedure)) return TRUE;
    if (!SetPropA(window, OLD_PROCEDURE, reinterpret_cast<HANDLE>(former))) return TRUE;
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(neuteredProcedure));
    neutered.push_back(window);
    ++figures.windows;
    return TRUE;
}

BOOL CALLBACK neuterTree(HWND window, LPARAM) {
    neuterOne(window, 0);
    EnumChildWindows(window, neuterOne, 0);
    return TRUE;
}

void neuterThread() {
    EnumThreadWindows(GetCurrentThreadId(), neuterTree, 0);
}

void restoreAll() {
    for (HWND window : neutered) {
        if (!IsWindow(window)) continue;
        HANDLE former = GetPropA(window, OLD_PROCEDURE);
        // Only a procedure still on top is taken out; one that another party
        // covered meanwhile forwards from now on.
        if (GetWindowLongPtrA(window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(neuteredProcedure))
            continue;
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(former));
        RemovePropA(window, OLD_PROCEDURE);
    }
    neutered.clear();
}

void runKept() {
    std::vector<Deferred> messages;
    messages.swap(kept);
    for (Deferred& m : messages) {
        if (!IsWindow(m.window)) continue;
        WNDPROC procedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(m.window, GWLP_WNDPROC));
        switch (m.kind) {
        case Deferred::SEND:
            CallWindowProcA(procedure, m.window, m.message, m.wParam, m.lParam);
            break;
        case Deferred::COPY_DATA: {
            COPYDATASTRUCT record = {m.dataKind, static_cast<DWORD>(m.data.size()),
                                     m.data.empty() ? nullptr : m.data.data()};
            CallWindowProcA(procedure, m.window, WM_COPYDATA, m.wParam, reinterpret_cast<LPARAM>(&record));
            break;
        }
        case Deferred::SETTING:
            CallWindowProcA(procedure, m.window, WM_SETTINGCHANGE, m.wParam,
                            reinterpret_cast<LPARAM>(m.data.empty() ? nullptr : m.data.data()));
            break;
        case Deferred::UPDATE:
            InvalidateRect(m.window, IsRectEmpty(&m.update) ? nullptr : &m.update, FALSE);
            UpdateWindow(m.window);
            break;
        case Deferred::REDRAW:
            RedrawWindow(m.window, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_NOINTERNALPAINT | RDW_NOFRAME | RDW_NOCHILDREN |
                             RDW_ERASENOW);
            break;
        case Deferred::WINDOW_POSITION: {
            WINDOWPOS& p = m.position;
            UINT flags = p.flags & (SWP_ASYNCWINDOWPOS | SWP_DEFERERASE | SWP_DRAWFRAME | SWP_FRAMECHANGED |
                                    SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOCOPYBITS | SWP_NOMOVE |
                                    SWP_NOOWNERZORDER | SWP_NOREDRAW | SWP_NOREPOSITION | SWP_NOSENDCHANGING |
                                    SWP_NOSIZE | SWP_NOZORDER | SWP_SHOWWINDOW);
            HWND after = p.hwndInsertAfter;
            if (!IsWindow(after)) {
                after = nullptr;
                flags |= SWP_NOZORDER;
            }
            SetWindowPos(m.window, after, p.x, p.y, p.cx, p.cy, flags);
            break;
        }
        case Deferred::STYLE:
            SetWindowLongPtrA(m.window, static_cast<int>(m.wParam), m.lParam);
            break;
        }
    }
}

} // namespace

void setPluginProcess(bool on) {
    mode = on;
}

bool pluginProcess() {
    return mode;
}

NeuteringFigures neuteringFigures() {
    return figures;
}

NeuteredCall::NeuteredCall() {
    if (!mode && depth == 0) return;
    counted = true;
    outermost = depth++ == 0;
    if (!outermost) return;
    ++figures.calls;
    neuterThread();
}

NeuteredCall::~NeuteredCall() {
    if (!counted) return;
    --depth;
    if (!outermost) return;
    restoreAll();
    runKept();
}

OrdinaryWindows::OrdinaryWindows() {
    if (depth == 0 || ::lifted) return;
    lifted = true;
    restoreAll();
    ::lifted = true;
}

OrdinaryWindows::~OrdinaryWindows() {
    if (!lifted) return;
    ::lifted = false;
    if (depth > 0) neuterThread();
}
