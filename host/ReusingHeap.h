// The heap of a test program, which the plug-in's records come from there:
// normally plain, and on demand as awkward as a real heap can be. In reuse
// mode a freed block is poisoned and kept, and the next allocation of the
// same size (rounded up to 16 bytes) is given the address freed last, so
// that code that keeps a pointer to something freed meets garbage or a newer
// object at that address; a write to the block after its delete shows in
// the poison when the block is handed out again or given back.
// In quarantine mode every freed block is poisoned and kept for good, so that
// a write to it after the delete shows in the poison.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

enum class HeapMode { PLAIN, REUSE, QUARANTINE };

void setHeapMode(HeapMode mode);
// Allocations served with an address freed before, since the program started.
long heapReuses();
// Blocks freed in reuse mode and written to after their delete, found as
// they were handed out again or given back ("offset 12 of a 1234-byte
// block", the first few), since the program started, and how many.
std::vector<std::string> heapWritesAfterDelete();
long heapWritesFound();

// Reuse mode for the life of the scope.
class ReusingHeap {
  public:
    ReusingHeap() { setHeapMode(HeapMode::REUSE); }
    ~ReusingHeap() { setHeapMode(HeapMode::PLAIN); }
    ReusingHeap(const ReusingHeap&) = delete;
    ReusingHeap& operator=(const ReusingHeap&) = delete;
};

// Quarantine mode for the life of the scope: "offset 12 of a 1234-byte
// block" for each block freed meanwhile whose poison was disturbed, that is
// written to after its delete. Reads of freed memory meet the poison:
// pointers read from it lead nowhere, and a virtual call through it faults.
class FreedMemoryWatch {
  public:
    FreedMemoryWatch() { setHeapMode(HeapMode::QUARANTINE); }
    ~FreedMemoryWatch() { setHeapMode(HeapMode::PLAIN); }
    FreedMemoryWatch(const FreedMemoryWatch&) = delete;
    FreedMemoryWatch& operator=(const FreedMemoryWatch&) = delete;

    std::vector<std::string> writtenAfterDelete() const;
};
