// Replaces the program's operator new and delete (it is linked into test
// programs only). Every block carries its size in a header, so that a freed
// block can be kept by size; the table of kept blocks is fixed, so that the
// heap allocates nothing of its own.
#include "ReusingHeap.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const size_t HEADER = 16; // keeps malloc's alignment
const unsigned char POISON = 0xDD;
const size_t LARGEST_KEPT = 4096;
const int SIZES_KEPT = 128;
const int BLOCKS_PER_SIZE = 32;

struct Kept {
    size_t size;
    int count;
    void* blocks[BLOCKS_PER_SIZE]; // newest last
};

Kept kept[SIZES_KEPT];
int sizesKept;
volatile LONG reuse;
volatile LONG busy;
volatile LONG reuses;

class SpinLock {
  public:
    SpinLock() {
        while (InterlockedExchange(&busy, 1))
            Sleep(0);
    }
    ~SpinLock() { InterlockedExchange(&busy, 0); }
};

Kept* keptFor(size_t size, bool make) {
    for (int i = 0; i < sizesKept; ++i)
        if (kept[i].size == size) return &kept[i];
    if (!make || sizesKept == SIZES_KEPT) return nullptr;
    kept[sizesKept].size = size;
    kept[sizesKept].count = 0;
    return &kept[sizesKept++];
}

void* allocate(size_t size) {
    if (reuse && size <= LARGEST_KEPT) {
        SpinLock hold;
        Kept* list = keptFor(size, false);
        if (list && list->count > 0) {
            InterlockedIncrement(&reuses);
            return list->blocks[--list->count];
        }
    }
    char* raw = static_cast<char*>(malloc(size + HEADER));
    if (!raw) return nullptr;
    *reinterpret_cast<size_t*>(raw) = size;
    return raw + HEADER;
}

void release(void* block) {
    if (!block) return;
    char* raw = static_cast<char*>(block) - HEADER;
    size_t size = *reinterpret_cast<size_t*>(raw);
    if (reuse && size <= LARGEST_KEPT) {
        memset(block, POISON, size);
        SpinLock hold;
        Kept* list = keptFor(size, true);
        if (list && list->count < BLOCKS_PER_SIZE) {
            list->blocks[list->count++] = block;
            return;
        }
    }
    free(raw);
}

void* allocateOrThrow(size_t size) {
    void* block = allocate(size);
    if (!block) throw std::bad_alloc();
    return block;
}

} // namespace

void setHeapMode(HeapMode mode) {
    InterlockedExchange(&reuse, mode == HeapMode::REUSE);
    if (mode == HeapMode::REUSE) return;
    // Back to plain: the kept blocks go back to the C runtime.
    SpinLock hold;
    for (int i = 0; i < sizesKept; ++i)
        while (kept[i].count > 0)
            free(static_cast<char*>(kept[i].blocks[--kept[i].count]) - HEADER);
}

long heapReuses() {
    return reuses;
}

void* operator new(size_t size) {
    return allocateOrThrow(size);
}
void* operator new[](size_t size) {
    return allocateOrThrow(size);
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
