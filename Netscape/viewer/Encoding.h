// How values are packed into message parameters and read back from message
// results. Every value on the wire is 32 bits wide.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>

// A 16-bit script argument, sign-extended.
inline DWORD int16Param(int16_t value) {
    return static_cast<DWORD>(static_cast<int32_t>(value));
}

// A script boolean: its low 8 bits, zero-extended.
inline DWORD boolParam(uint32_t value) {
    return value & 0xFF;
}

// A single-precision float as its bit pattern.
inline DWORD floatParam(float value) {
    DWORD bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Two strings' atoms in one parameter: the first in the low word, the second
// in the high word.
inline DWORD atomPair(ATOM first, ATOM second) {
    return (static_cast<DWORD>(second) << 16) | static_cast<DWORD>(first);
}

// A window handle from a message parameter, which may come from a 32-bit
// process: handles are 32-bit significant, so the low 32 bits count, widened
// by sign extension as the system widens handles for 64-bit code.
inline HWND windowParam(UINT_PTR value) {
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(static_cast<int32_t>(static_cast<uint32_t>(value))));
}

// A result read as a signed 16-bit value: its low 16 bits.
inline int16_t int16Result(LRESULT result) {
    return static_cast<int16_t>(result & 0xFFFF);
}

// A result read as a truth value: its low 8 bits.
inline bool boolResult(LRESULT result) {
    return (result & 0xFF) != 0;
}

// A result read as a float: its 32 bits.
inline float floatResult(LRESULT result) {
    uint32_t bits = static_cast<uint32_t>(result);
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}
