// Writes 24-bit pictures as PNG files: uncompressed ("stored") deflate
// blocks, so that no compression library is needed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// rgb holds width * height pixels, three bytes each, top row first.
bool writePng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb);
