// The viewer's peer: a child window of the plug-in's own class laid over the
// whole client area of the browser's window while a viewer runs. The viewer
// is given the peer's handle and sends its messages there; the peer hands
// them to the instance's dispatch table, as the hooked window does.
//
// A browser may replace the procedure of its own windows while the plug-in
// waits in a call into it (a browser's plug-in process does so to the
// windows of its classes during every call that can run script: it keeps
// WM_COPYDATA for later and answers every private message with
// DefWindowProc). The peer is of no class of the browser's, so the viewer's
// requests, events and replies arrive while a page handler runs.
//
// The peer passes the mouse through to the browser's window (HTTRANSPARENT)
// and draws the status picture while no viewer window is known. When the
// browser takes its window away or destroys it, the peer waits, hidden, as a
// message-only window and moves onto the next window the browser gives: the
// viewer keeps one address for its whole run.
#include "../viewer/protocol.h"
#include "PluginInstance.h"

namespace {

const char PEER_CLASS[] = "TavolinViewerPeer";

HINSTANCE peerModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&peerModule), &module);
    return module;
}

PluginInstance* peerOwner(HWND window) {
    return reinterpret_cast<PluginInstance*>(GetWindowLongPtrA(window, 0));
}

LRESULT CALLBACK peerProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    PluginInstance* plugin = peerOwner(window);
    switch (message) {
    case WM_NCHITTEST:
        return HTTRANSPARENT; // the browser's window keeps its mouse
    case WM_ERASEBKGND:
        return 1; // the paint draws the whole area
    case WM_SIZE:
        // The hooked window's size tells the viewer; the status picture is
        // drawn whole at the next write.
        if (plugin) plugin->forgetStatusShown();
        break;
    case WM_PAINT:
        if (!plugin) break;
        plugin->paintWindow(window);
        return 0;
    case WM_NCDESTROY:
        // Gone with the browser's window: the instance no longer has it.
        SetWindowLongPtrA(window, 0, 0);
        if (plugin && plugin->peerWindow == window) plugin->peerWindow = nullptr;
        break;
    default:
        if (!plugin) break;
        // A handler may end the instance; nothing of it is touched after.
        LRESULT result = 0;
        if (plugin->handleMessage(window, message, wParam, lParam, result)) return result;
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool registerPeerClass(HINSTANCE module) {
    WNDCLASSA known;
    if (GetClassInfoA(module, PEER_CLASS, &known)) return known.lpfnWndProc == peerProcedure;
    WNDCLASSA peerClass = {};
    peerClass.lpfnWndProc = peerProcedure;
    peerClass.cbWndExtra = sizeof(LONG_PTR);
    peerClass.hInstance = module;
    peerClass.lpszClassName = PEER_CLASS;
    return RegisterClassA(&peerClass) != 0;
}

} // namespace

HWND PluginInstance::peerHost() const {
    return npWindow && npWindow->type == NPWindowTypeWindow ? static_cast<HWND>(npWindow->window) : nullptr;
}

bool PluginInstance::openPeer() {
    if (peerWindow) {
        placePeer();
        return true;
    }
    HWND host = peerHost();
    HINSTANCE module = peerModule();
    if (!host || !registerPeerClass(module)) return false;
    RECT area = {};
    GetClientRect(host, &area);
    HWND peer = CreateWindowExA(WS_EX_NOPARENTNOTIFY, PEER_CLASS, "", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS,
                                0, 0, area.right, area.bottom, host, nullptr, module, nullptr);
    if (!peer) return false;
    SetWindowLongPtrA(peer, 0, reinterpret_cast<LONG_PTR>(this));
    peerWindow = peer;
    InvalidateRect(peer, nullptr, FALSE);
    return true;
}

void PluginInstance::parkPeer() {
    if (!peerWindow) return;
    ShowWindow(peerWindow, SW_HIDE);
    SetParent(peerWindow, HWND_MESSAGE);
}

void PluginInstance::placePeer() {
    if (!peerWindow) return;
    HWND host = peerHost();
    if (!host || !IsWindow(host)) {
        // No window to lie over: hidden, and out of reach of whatever the
        // browser does to its former window.
        parkPeer();
        return;
    }
    if (GetAncestor(peerWindow, GA_PARENT) != host) SetParent(peerWindow, host);
    RECT area = {};
    GetClientRect(host, &area);
    SetWindowPos(peerWindow, HWND_TOP, 0, 0, area.right, area.bottom, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void PluginInstance::closePeer() {
    HWND peer = peerWindow;
    if (!peer) return;
    peerWindow = nullptr;
    SetWindowLongPtrA(peer, 0, 0);
    DestroyWindow(peer);
    // Refused while another embed's peer still uses the class; the last one
    // takes it out, so that no class outlives the module's code.
    UnregisterClassA(PEER_CLASS, peerModule());
}
