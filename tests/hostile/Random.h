// A small seeded generator shared by the hostile viewer and the host side of
// the reliability tests, so that one seed replays the same run on both sides.
#pragma once

#include <cstdint>

class Random {
  public:
    explicit Random(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}

    uint32_t next() {
        // splitmix64
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return static_cast<uint32_t>((z ^ (z >> 31)) >> 16);
    }
    // A number from 0 to bound - 1; 0 when bound is 0.
    uint32_t below(uint32_t bound) { return bound ? next() % bound : 0; }
    // True once in every n draws, on average.
    bool oneIn(uint32_t n) { return below(n) == 0; }
    // A number from low to high, both included.
    int32_t between(int32_t low, int32_t high) {
        return low + static_cast<int32_t>(below(static_cast<uint32_t>(high - low + 1)));
    }

  private:
    uint64_t state;
};
