// What the reading embed and the test that starts it agree on.
#pragma once

#include <string>

// Bytes of a read, recognisable by their first character.
inline std::string readingBytes(char first, size_t count) {
    std::string bytes;
    for (size_t i = 0; i < count; ++i)
        bytes += static_cast<char>(first + i % 23);
    return bytes;
}

// The reading embed's read: its bytes, the two blocks in which its viewer takes them.
const char READING_EMBED_FIRST = 'a';
const size_t READING_EMBED_BLOCK = 32;
const size_t READING_EMBED_BYTES = 2 * READING_EMBED_BLOCK;

// Exit codes besides the read id (which is below these).
const int READING_EMBED_USAGE = 0x10001;         // wrong arguments or events
const int READING_EMBED_NO_READ = 0x10002;       // no read id or stream
const int READING_EMBED_NO_BLOCK = 0x10003;      // a block was not served whole
const int READING_EMBED_BYTES_MIXED = 0x10004;   // its section held another embed's bytes
const int READING_EMBED_NOT_RELEASED = 0x10005;  // the test never said go
