#include "WindowHook.h"

WNDPROC WindowHook::getHookProcedure() {
    return hookProcedure;
}

void WindowHook::onWindowGone(HWND) {}

WindowHook::~WindowHook() {
    // A window whose unhooking was refused keeps calling the entry.
    if (pluginWindow && thunk)
        orphanThunk(thunk, pluginWindow, previousWndProc);
    else
        releaseThunk(thunk);
}

BOOL WindowHook::hookWindow(HWND window) {
    // Already this object's window, with the entry still on top.
    if (pluginWindow && window == pluginWindow && GetWindowLongPtrA(window, GWLP_WNDPROC) == thunkAddress())
        return TRUE;
    // While another window still calls the current entry (its unhooking was
    // refused), the new window gets an entry of its own, so that the two
    // windows' messages never mix.
    ThunkSlot* entry = (pluginWindow || !thunk) ? acquireThunk() : thunk;
    if (!entry) return FALSE;
    writeThunk(entry, this, getHookProcedure());
    LONG_PTR former = SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(entry->code));
    if (former == 0) {
        if (entry != thunk) releaseThunk(entry);
        return FALSE;
    }
    if (entry != thunk) {
        if (thunk) orphanThunk(thunk, pluginWindow, previousWndProc);
        thunk = entry;
    }
    previousWndProc = reinterpret_cast<WNDPROC>(former);
    pluginWindow = window;
    return TRUE;
}

HWND WindowHook::unhookWindow() {
    if (!pluginWindow || GetWindowLongPtrA(pluginWindow, GWLP_WNDPROC) != thunkAddress()) return nullptr;
    if (SetWindowLongPtrA(pluginWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousWndProc)) == 0)
        return nullptr;
    HWND window = pluginWindow;
    previousWndProc = DefWindowProcA;
    pluginWindow = nullptr;
    return window;
}

LRESULT CALLBACK WindowHook::hookProcedure(HWND object, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowHook* hook = reinterpret_cast<WindowHook*>(object);
    HWND window = hook->pluginWindow;
    WNDPROC previous = hook->previousWndProc;
    LRESULT result = 0;
    {
        // A handler may end the object (the browser destroys the embed from
        // inside a message box); what it leaves unhandled still goes on.
        InstanceGuard<WindowHook> guard(hook);
        if (hook->handleMessage(window, message, wParam, lParam, result)) return result;
        if (!guard) return CallWindowProcA(previous, window, message, wParam, lParam);
        previous = hook->previousWndProc;
    }
    if (message != WM_NCDESTROY) return CallWindowProcA(previous, window, message, wParam, lParam);

    // The window's last message: the former procedure runs first, then the
    // hook comes out unless somebody changed the procedure meanwhile. The
    // former procedure may end the object (a browser destroys the embed as
    // its window goes); the object is touched afterwards only if it lives.
    LONG_PTR current = GetWindowLongPtrA(window, GWLP_WNDPROC);
    ThunkSlot* entry = hook->thunk;
    InstanceGuard<WindowHook> guard(hook);
    result = CallWindowProcA(previous, window, WM_NCDESTROY, wParam, lParam);
    if (previous != DefWindowProcA && GetWindowLongPtrA(window, GWLP_WNDPROC) == current)
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    WindowHook* still = guard.get();
    if (!still) {
        // Ended while another party's procedure lay over the entry: the
        // entry became a forwarder for this window, which is past the
        // message that would have given it back.
        releaseForwarder(entry, window);
        return result;
    }
    still->pluginWindow = nullptr;
    still->onWindowGone(window);
    return result;
}
