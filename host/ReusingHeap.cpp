// Replaces the program's operator new and delete (it is linked into test
// programs only). Every block carries its size in a header, so that a freed
// block can be kept by size class (sizes rounded up to 16 bytes; a block of
// a class always has room for the largest size of its class); the table of
// kept blocks is fixed, so that the heap allocates nothing of its own.
#include "ReusingHeap.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

const size_t HEADER = 16; // keeps malloc's alignment
const unsigned char POISON = 0xDD;
const size_t LARGEST_KEPT = 4096;
const size_t CLASS_SIZE = 16;
const size_t CLASSES = LARGEST_KEPT / CLASS_SIZE + 1; // class c: sizes up to c * CLASS_SIZE
const int BLOCKS_PER_CLASS = 32;

struct Kept {
    int count;
    void* blocks[BLOCKS_PER_CLASS]; // newest last
};

Kept kept[CLASSES];

size_t classOf(size_t size) {
    return (size + CLASS_SIZE - 1) / CLASS_SIZE;
}
volatile LONG mode; // a HeapMode
volatile LONG busy;
volatile LONG reuses;

// Blocks of reuse mode whose poison was disturbed when they were handed out
// again or given back: the first few, as offset and size.
const int WRITES_KEPT = 16;
volatile LONG writesFound;
size_t writeOffsets[WRITES_KEPT], writeSizes[WRITES_KEPT];

// The offset of the first byte of a freed block that is not poison, or its size.
size_t firstWritten(const void* block, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(block);
    size_t at = 0;
    while (at < size && bytes[at] == POISON)
        ++at;
    return at;
}

// Notes a kept block of reuse mode written to after its delete; under the lock.
void checkPoison(const void* block, size_t size) {
    size_t at = firstWritten(block, size);
    if (at == size) return;
    LONG index = InterlockedIncrement(&writesFound) - 1;
    if (index < WRITES_KEPT) {
        writeOffsets[index] = at;
        writeSizes[index] = size;
    }
}

// The texts of blocks written to after their delete: "offset 12 of a 1234-byte block".
std::vector<std::string> describeWrites(const size_t* offsets, const size_t* sizes, int count) {
    std::vector<std::string> written;
    for (int i = 0; i < count; ++i)
        written.push_back("offset " + std::to_string(offsets[i]) + " of a " + std::to_string(sizes[i]) +
                          "-byte block");
    return written;
}

// Every block freed in quarantine mode, in a table of the C runtime's.
void** quarantined;
size_t quarantinedCount, quarantinedRoom;

class SpinLock {
  public:
    SpinLock() {
        while (InterlockedExchange(&busy, 1))
            Sleep(0);
    }
    ~SpinLock() { InterlockedExchange(&busy, 0); }
};

size_t sizeOf(const void* block) {
    return *reinterpret_cast<const size_t*>(static_cast<const char*>(block) - HEADER);
}

// Keeps a poisoned block for good; false when the table cannot grow.
bool quarantine(void* block) {
    SpinLock hold;
    if (quarantinedCount == quarantinedRoom) {
        size_t room = quarantinedRoom ? quarantinedRoom * 2 : 1024;
        void** grown = static_cast<void**>(realloc(quarantined, room * sizeof(void*)));
        if (!grown) return false;
        quarantined = grown;
        quarantinedRoom = room;
    }
    quarantined[quarantinedCount++] = block;
    return true;
}

void* allocate(size_t size) {
    if (mode == static_cast<LONG>(HeapMode::REUSE) && size <= LARGEST_KEPT) {
        SpinLock hold;
        Kept& list = kept[classOf(size)];
        if (list.count > 0) {
            InterlockedIncrement(&reuses);
            void* block = list.blocks[--list.count];
            size_t* header = reinterpret_cast<size_t*>(static_cast<char*>(block) - HEADER);
            checkPoison(block, *header);
            *header = size;
            return block;
        }
    }
    // Room for the largest size of the class, so that any size of it can have the block later.
    size_t room = size <= LARGEST_KEPT ? classOf(size) * CLASS_SIZE : size;
    char* raw = static_cast<char*>(malloc(room + HEADER));
    if (!raw) return nullptr;
    *reinterpret_cast<size_t*>(raw) = size;
    return raw + HEADER;
}

void release(void* block) {
    if (!block) return;
    char* raw = static_cast<char*>(block) - HEADER;
    size_t size = *reinterpret_cast<size_t*>(raw);
    if (mode == static_cast<LONG>(HeapMode::QUARANTINE)) {
        memset(block, POISON, size);
        if (quarantine(block)) return;
    }
    if (mode == static_cast<LONG>(HeapMode::REUSE) && size <= LARGEST_KEPT) {
        memset(block, POISON, size);
        SpinLock hold;
        Kept& list = kept[classOf(size)];
        if (list.count < BLOCKS_PER_CLASS) {
            list.blocks[list.count++] = block;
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

void setHeapMode(HeapMode next) {
    InterlockedExchange(&mode, static_cast<LONG>(next));
    if (next != HeapMode::PLAIN) return;
    // Back to plain: the kept blocks go back to the C runtime.
    SpinLock hold;
    for (Kept& list : kept)
        while (list.count > 0) {
            void* block = list.blocks[--list.count];
            checkPoison(block, sizeOf(block));
            free(static_cast<char*>(block) - HEADER);
        }
    for (size_t i = 0; i < quarantinedCount; ++i)
        free(static_cast<char*>(quarantined[i]) - HEADER);
    free(quarantined);
    quarantined = nullptr;
    quarantinedCount = quarantinedRoom = 0;
}

std::vector<std::string> FreedMemoryWatch::writtenAfterDelete() const {
    // Found under the lock into a plain table, written out after it, since
    // the strings allocate and free.
    const int MOST = 64;
    size_t offsets[MOST], sizes[MOST];
    int found = 0;
    {
        SpinLock hold;
        for (size_t i = 0; i < quarantinedCount && found < MOST; ++i) {
            size_t size = sizeOf(quarantined[i]);
            size_t at = firstWritten(quarantined[i], size);
            if (at == size) continue;
            offsets[found] = at;
            sizes[found++] = size;
        }
    }
    return describeWrites(offsets, sizes, found);
}

long heapReuses() {
    return reuses;
}

long heapWritesFound() {
    return writesFound;
}

std::vector<std::string> heapWritesAfterDelete() {
    size_t offsets[WRITES_KEPT], sizes[WRITES_KEPT];
    LONG found;
    {
        SpinLock hold;
        found = writesFound;
        for (LONG i = 0; i < found && i < WRITES_KEPT; ++i) {
            offsets[i] = writeOffsets[i];
            sizes[i] = writeSizes[i];
        }
    }
    std::vector<std::string> written =
        describeWrites(offsets, sizes, found < WRITES_KEPT ? found : WRITES_KEPT);
    if (found > WRITES_KEPT) written.push_back(std::to_string(found - WRITES_KEPT) + " more");
    return written;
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
