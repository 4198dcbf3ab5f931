// The reference viewer's picture of its window, which it saves after every
// paint when TAVOLIN_VIEWER_SNAPSHOT names a file: a 24-bit bottom-up BMP,
// written under another name and then moved over the old one.
//
// A reader can find that file missing for a moment, or not open it at all:
// under Wine a MoveFileEx that replaces a file opens the file it replaces
// without sharing, so an open made during a later paint's move fails with
// ERROR_SHARING_VIOLATION (and the viewer's move fails while a reader holds
// the file open). A test reads the picture until it has it whole.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

// The file's bytes; empty when it cannot be opened.
inline std::string fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// The pixels of a 24-bit bottom-up BMP.
struct Picture {
    Picture() = default;
    explicit Picture(const std::string& bytes) {
        if (bytes.size() < 54 || bytes.compare(0, 2, "BM") != 0) return;
        memcpy(&width, bytes.data() + 18, 4);
        memcpy(&height, bytes.data() + 22, 4);
        uint32_t offset;
        memcpy(&offset, bytes.data() + 10, 4);
        if (offset > bytes.size()) return;
        data = bytes.substr(offset);
    }
    // Every row of pixels is there.
    bool complete() const {
        return width > 0 && height > 0 &&
               data.size() >= ((width * 3 + 3) / 4) * 4 * static_cast<size_t>(height);
    }
    // The pixel at x, y counted from the top left; CLR_INVALID outside.
    COLORREF at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return CLR_INVALID;
        size_t row = ((width * 3 + 3) / 4) * 4;
        size_t at = (height - 1 - y) * row + x * 3;
        if (at + 2 >= data.size()) return CLR_INVALID;
        auto byte = [&](size_t i) { return static_cast<BYTE>(data[at + i]); };
        return RGB(byte(2), byte(1), byte(0));
    }
    int width = 0, height = 0;
    std::string data;
};
