// The bytes the reliability host streams for every viewer request: the byte
// at offset i of any stream is patternByte(i), so whoever reads a stream's
// bytes, in whatever blocks, can tell whether they came back in order.
#pragma once

#include <cstdint>

inline unsigned char patternByte(uint32_t offset) {
    return static_cast<unsigned char>(offset * 131u + (offset >> 8) * 7u + 0x5Bu);
}
