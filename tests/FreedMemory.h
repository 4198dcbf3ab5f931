// Catches code that writes to memory after it has been deleted. While a
// FreedMemoryWatch lives, every block the program deletes (the plug-in's
// instances included) is filled with a poison byte and held instead of being
// given back, so that no later allocation can reuse it. At any time the watch
// can report the held blocks whose poison was disturbed: somebody wrote there
// after the delete. Reads of freed memory meet the poison: pointers read from
// it lead nowhere, and a virtual call through it faults.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class FreedMemoryWatch {
  public:
    FreedMemoryWatch();
    // Gives the held blocks back.
    ~FreedMemoryWatch();
    FreedMemoryWatch(const FreedMemoryWatch&) = delete;
    FreedMemoryWatch& operator=(const FreedMemoryWatch&) = delete;

    // "offset 12 of a 1234-byte block" for each disturbed block; empty when none.
    std::vector<std::string> writtenAfterDelete() const;
    // The number of blocks deleted since the watch began.
    size_t held() const;
};
