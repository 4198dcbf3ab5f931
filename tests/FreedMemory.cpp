#include "FreedMemory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <windows.h>

namespace {

const unsigned char POISON = 0xDB;

// Each block carries its size in front of it, so that a delete knows how much to poison.
struct BlockHeader {
    size_t size;
    size_t pad; // keeps the block 8-byte aligned
};

struct HeldBlock {
    BlockHeader* header;
};

// Plain arrays of the C runtime, since the watch must not allocate through
// itself; a lock, since threads of the tests delete too.
SRWLOCK heldLock = SRWLOCK_INIT;
bool watching = false;
HeldBlock* heldBlocks = nullptr;
size_t heldCount = 0, heldRoom = 0;

void* allocate(size_t size) {
    BlockHeader* header = static_cast<BlockHeader*>(malloc(sizeof(BlockHeader) + (size ? size : 1)));
    if (!header) return nullptr;
    header->size = size;
    return header + 1;
}

void release(void* block) {
    if (!block) return;
    BlockHeader* header = static_cast<BlockHeader*>(block) - 1;
    AcquireSRWLockExclusive(&heldLock);
    struct Unlock {
        ~Unlock() { ReleaseSRWLockExclusive(&heldLock); }
    } unlock;
    if (!watching) {
        free(header);
        return;
    }
    if (heldCount == heldRoom) {
        size_t room = heldRoom ? heldRoom * 2 : 1024;
        HeldBlock* grown = static_cast<HeldBlock*>(realloc(heldBlocks, room * sizeof(HeldBlock)));
        if (!grown) {
            free(header);
            return;
        }
        heldBlocks = grown;
        heldRoom = room;
    }
    memset(block, POISON, header->size);
    heldBlocks[heldCount++].header = header;
}

} // namespace

void* operator new(size_t size) {
    if (void* block = allocate(size)) return block;
    abort(); // the tests are built without catching bad_alloc
}
void* operator new[](size_t size) {
    return operator new(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return allocate(size);
}
void operator delete(void* block) noexcept {
    release(block);
}
void operator delete[](void* block) noexcept {
    release(block);
}
void operator delete(void* block, size_t) noexcept {
    release(block);
}
void operator delete[](void* block, size_t) noexcept {
    release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    release(block);
}

FreedMemoryWatch::FreedMemoryWatch() {
    watching = true;
}

FreedMemoryWatch::~FreedMemoryWatch() {
    watching = false;
    for (size_t i = 0; i < heldCount; ++i)
        free(heldBlocks[i].header);
    free(heldBlocks);
    heldBlocks = nullptr;
    heldCount = heldRoom = 0;
}

std::vector<std::string> FreedMemoryWatch::writtenAfterDelete() const {
    // Read with the watch paused: the report's own strings are not held.
    bool was = watching;
    watching = false;
    std::vector<std::string> found;
    for (size_t i = 0; i < heldCount; ++i) {
        const BlockHeader* header = heldBlocks[i].header;
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(header + 1);
        for (size_t at = 0; at < header->size; ++at) {
            if (bytes[at] == POISON) continue;
            char text[96];
            snprintf(text, sizeof text, "offset %u of a %u-byte block", static_cast<unsigned>(at),
                     static_cast<unsigned>(header->size));
            found.push_back(text);
            break;
        }
    }
    watching = was;
    return found;
}

size_t FreedMemoryWatch::held() const {
    return heldCount;
}
