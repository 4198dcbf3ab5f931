// Hooks one window: replaces its procedure with a per-object entry, so that
// every message to the window passes first through the object's
// handleMessage. What that does not handle goes on to the former procedure.
#pragma once

#include <windows.h>

#include "InstanceGuard.h"
#include "ThunkPool.h"

class WindowHook : public Guarded {
  public:
    WindowHook() = default;

    // True when the message was handled, with its result in result.
    virtual BOOL handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) = 0;
    // The procedure the entry jumps to.
    virtual WNDPROC getHookProcedure();
    // Called once the window's last message has been passed on.
    virtual void onWindowGone(HWND window);
    // Gives the entry back; an entry that a window may still call stays
    // alive as a forwarder to that window's former procedure.
    virtual ~WindowHook();

    // Installs the entry as window's procedure; false when the system refuses.
    BOOL hookWindow(HWND window);
    // Puts the former procedure back if the entry is still installed; answers
    // the window unhooked, or null.
    HWND unhookWindow();
    // The entry's address: what the hooked window's procedure reads while hooked.
    LONG_PTR thunkAddress() const { return reinterpret_cast<LONG_PTR>(thunk ? thunk->code : nullptr); }

    // The shared window procedure, entered through the entry with the object
    // in place of the window handle.
    static LRESULT CALLBACK hookProcedure(HWND object, UINT message, WPARAM wParam, LPARAM lParam);

    HWND pluginWindow = nullptr;
    ThunkSlot* thunk = nullptr;
    WNDPROC previousWndProc = DefWindowProcA;
};
