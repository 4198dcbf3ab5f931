// Executable memory for the per-window entries of hooked windows. Each entry
// is a small stub that puts an object's address where the window handle of
// the call was (the first argument's stack slot on x86, the first argument
// register on x86-64) and jumps to a shared procedure, so no table maps
// windows to objects. The slots live in pages of their own, never in ordinary
// heap memory, so they run on systems that refuse to execute the heap; the
// pages are executable and read-only, writable only while the pool writes a slot.
#pragma once

#include <windows.h>

#ifdef _WIN64
const int THUNK_CODE_SIZE = 22;
#else
const int THUNK_CODE_SIZE = 13;
#endif

struct ThunkSlot {
    unsigned char code[(THUNK_CODE_SIZE + 7) / 8 * 8]; // the stub; its first THUNK_CODE_SIZE bytes are used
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

// Writes the stub and flushes the instruction cache for it: on x86
// "mov dword [esp+4], object; jmp target" (relative), on x86-64
// "mov rcx, object; mov rax, target; jmp rax", since the target may lie
// farther than a relative jump reaches.
void writeThunk(ThunkSlot* slot, const void* object, WNDPROC target);

// Turns a slot that a window may still call into a forwarder of that window's
// messages to previous. The forwarder gives the slot back after the window's
// last message (WM_NCDESTROY).
void orphanThunk(ThunkSlot* slot, HWND window, WNDPROC previous);

// Gives every executable block back when no slot is in use (the module
// stops, or is unloaded); otherwise as soon as the last slot in use comes
// back, unless a slot is taken again first. Blocks are made afresh when
// slots are needed again.
void releaseIdleThunkBlocks();

// Gives back slot if it forwards window's messages: for a forwarder made
// while window was already inside its last message, which it will never see.
void releaseForwarder(ThunkSlot* slot, HWND window);
