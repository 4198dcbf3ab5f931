// The heap of a test program, which the plug-in's records come from there:
// normally plain, and on demand as awkward as a real heap can be. In reuse
// mode a freed block is poisoned and kept, and the next allocation of the
// same size is given the address freed last, so that code that keeps a
// pointer to something freed meets garbage or a newer object at that address.
#pragma once

#include <cstddef>

enum class HeapMode { PLAIN, REUSE };

void setHeapMode(HeapMode mode);
// Allocations served with an address freed before, since the program started.
long heapReuses();

// Reuse mode for the life of the scope.
class ReusingHeap {
  public:
    ReusingHeap() { setHeapMode(HeapMode::REUSE); }
    ~ReusingHeap() { setHeapMode(HeapMode::PLAIN); }
    ReusingHeap(const ReusingHeap&) = delete;
    ReusingHeap& operator=(const ReusingHeap&) = delete;
};
