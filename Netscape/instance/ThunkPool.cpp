#include "ThunkPool.h"

#include <cstring>

namespace {

// Slots are carved from executable blocks of this size, one allocation
// granule each. The first slot's room of each block holds the link to the
// next block, so that the blocks can be given back.
const SIZE_T BLOCK_SIZE = 64 * 1024;

struct BlockHeader {
    BlockHeader* nextBlock;
};
static_assert(sizeof(BlockHeader) <= sizeof(ThunkSlot), "the header fits the first slot's room");

ThunkSlot* freeSlots;
BlockHeader* blocks;
// Slots handed out and not given back: entries of hooked windows and forwarders.
SIZE_T slotsInUse;
// The module has stopped (or is being unloaded) while slots were in use:
// the blocks go as soon as the last of them comes back.
bool retired;
SRWLOCK poolLock = SRWLOCK_INIT;

class PoolLock {
  public:
    PoolLock() { AcquireSRWLockExclusive(&poolLock); }
    ~PoolLock() { ReleaseSRWLockExclusive(&poolLock); }
    PoolLock(const PoolLock&) = delete;
    PoolLock& operator=(const PoolLock&) = delete;
};

// The slots' pages are executable and read-only except while the pool
// writes a slot: then the slot's pages are made writable for that write
// alone. They stay executable meanwhile, since other slots on the same pages
// (forwarders of orphaned entries among them) may be called at any time.
class WritableSlot {
  public:
    explicit WritableSlot(ThunkSlot* slot) : slot(slot) { protect(PAGE_EXECUTE_READWRITE); }
    ~WritableSlot() { protect(PAGE_EXECUTE_READ); }
    WritableSlot(const WritableSlot&) = delete;
    WritableSlot& operator=(const WritableSlot&) = delete;

  private:
    void protect(DWORD access) {
        DWORD former;
        VirtualProtect(slot, sizeof *slot, access, &former);
    }
    ThunkSlot* slot;
};

bool growPool() {
    void* block = VirtualAlloc(nullptr, BLOCK_SIZE, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!block) return false;
    BlockHeader* header = static_cast<BlockHeader*>(block);
    header->nextBlock = blocks;
    blocks = header;
    ThunkSlot* slots = static_cast<ThunkSlot*>(block);
    for (SIZE_T i = 1; i < BLOCK_SIZE / sizeof(ThunkSlot); ++i) {
        slots[i].nextFree = freeSlots;
        freeSlots = &slots[i];
    }
    DWORD former;
    VirtualProtect(block, BLOCK_SIZE, PAGE_EXECUTE_READ, &former);
    return true;
}

// Writes the stub into a slot whose pages are writable; the pool's lock is held.
void writeCode(ThunkSlot* slot, const void* object, WNDPROC target) {
    unsigned char* code = slot->code;
#ifdef _WIN64
    UINT64 objectAddress = reinterpret_cast<UINT64>(object);
    UINT64 targetAddress = reinterpret_cast<UINT64>(target);
    code[0] = 0x48; // mov rcx, imm64: the window handle's argument register
    code[1] = 0xB9;
    memcpy(code + 2, &objectAddress, 8);
    code[10] = 0x48; // mov rax, imm64
    code[11] = 0xB8;
    memcpy(code + 12, &targetAddress, 8);
    code[20] = 0xFF; // jmp rax
    code[21] = 0xE0;
#else
    DWORD objectAddress = reinterpret_cast<DWORD>(object);
    DWORD displacement = reinterpret_cast<DWORD>(target) - (reinterpret_cast<DWORD>(code) + THUNK_CODE_SIZE);
    code[0] = 0xC7; // mov dword [esp+4], imm32: the window handle's argument slot
    code[1] = 0x44;
    code[2] = 0x24;
    code[3] = 0x04;
    memcpy(code + 4, &objectAddress, 4);
    code[8] = 0xE9; // jmp rel32
    memcpy(code + 9, &displacement, 4);
#endif
    FlushInstructionCache(GetCurrentProcess(), code, THUNK_CODE_SIZE);
}

// Gives every block back; nothing may be in use. The pool's lock is held.
void freeBlocks() {
    while (BlockHeader* block = blocks) {
        blocks = block->nextBlock;
        VirtualFree(block, 0, MEM_RELEASE);
    }
    freeSlots = nullptr;
    retired = false;
}

LRESULT CALLBACK orphanProcedure(HWND slotAddress, UINT message, WPARAM wParam, LPARAM lParam) {
    ThunkSlot* slot = reinterpret_cast<ThunkSlot*>(slotAddress);
    HWND window = slot->window;
    LRESULT result = CallWindowProcA(slot->previous, window, message, wParam, lParam);
    if (message == WM_NCDESTROY) releaseThunk(slot);
    return result;
}

} // namespace

ThunkSlot* acquireThunk() {
    PoolLock hold;
    if (!freeSlots && !growPool()) return nullptr;
    ThunkSlot* slot = freeSlots;
    WritableSlot writable(slot);
    freeSlots = slot->nextFree;
    slot->nextFree = nullptr;
    slot->window = nullptr;
    slot->previous = nullptr;
    ++slotsInUse;
    retired = false;
    return slot;
}

void releaseThunk(ThunkSlot* slot) {
    if (!slot) return;
    PoolLock hold;
    {
        WritableSlot writable(slot);
        slot->window = nullptr; // no forwarder any more
        slot->nextFree = freeSlots;
        freeSlots = slot;
    }
    // A forwarder's last message after the module stopped: nothing calls the
    // slots any more. (A forwarder's slot is left by a jump, so no code of
    // the block is still running when this returns.)
    if (--slotsInUse == 0 && retired) freeBlocks();
}

void releaseIdleThunkBlocks() {
    PoolLock hold;
    if (slotsInUse == 0)
        freeBlocks();
    else
        retired = true;
}

void writeThunk(ThunkSlot* slot, const void* object, WNDPROC target) {
    PoolLock hold;
    WritableSlot writable(slot);
    writeCode(slot, object, target);
}

void releaseForwarder(ThunkSlot* slot, HWND window) {
    if (!slot || !window) return;
    {
        PoolLock hold;
        // Only a forwarder has a window of its own.
        if (slot->window != window) return;
    }
    releaseThunk(slot);
}

void orphanThunk(ThunkSlot* slot, HWND window, WNDPROC previous) {
    PoolLock hold;
    WritableSlot writable(slot);
    slot->window = window;
    slot->previous = previous;
    writeCode(slot, slot, orphanProcedure);
}
