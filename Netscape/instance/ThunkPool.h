// Executable memory for the per-window entries of hooked windows. Each entry
// is a 13-byte stub that puts an object's address where the window handle of
// the call was and jumps to a shared procedure, so no table maps windows to
// objects. The slots live in pages allocated executable, never in ordinary
// heap memory, so they run on systems that refuse to execute the heap.
#pragma once

#include <windows.h>

const int THUNK_CODE_SIZE = 13;

struct ThunkSlot {
    unsigned char code[16]; // the stub; its first 13 bytes are used
    // Set once the owner has let the slot go while a window still calls it:
    // the slot then forwards that window's messages to its former procedure.
    HWND window;
    WNDPROC previous;
    ThunkSlot* nextFree;
};

// A free slot, or null when no executable memory can be had.
ThunkSlot* acquireThunk();
// Gives a slot back for reuse; nothing may call it any more.
void releaseThunk(ThunkSlot* slot);

// Writes the stub "mov dword [esp+4], object; jmp target" and flushes the
// instruction cache for it.
void writeThunk(ThunkSlot* slot, const void* object, WNDPROC target);

// Turns a slot that a window may still call into a forwarder of that window's
// messages to previous. The forwarder gives the slot back after the window's
// last message (WM_NCDESTROY).
void orphanThunk(ThunkSlot* slot, HWND window, WNDPROC previous);
