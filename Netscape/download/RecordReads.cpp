// Serving a record's bytes to the viewer while they arrive: a block at a
// time through the viewer's named shared section, or a byte at a time.
#include <cstdio>

#include "../viewer/Sections.h"
#include "DownloadRecord.h"

namespace {

// The most a block answer can report.
const uint32 LARGEST_BLOCK = 0x7FFFFFFF;

} // namespace

int32 DownloadRecord::readBlock(uint64_t requested, uint32 section) {
    uint32 available = written - readOffset;
    if ((requested < available ? requested : available) == 0) return finished() ? 0 : -1;

    HeldSectionView shared(UrlReadSectionName(section).text);
    if (!shared.start()) return 0;

    // Bounded by what was asked, what is unread and what the section holds.
    uint64_t size = requested < available ? requested : available;
    if (size > shared.bytes()) size = shared.bytes();
    if (size > LARGEST_BLOCK) size = LARGEST_BLOCK;
    uint32 copied = readAt(readOffset, shared.start(), static_cast<uint32>(size));
    readOffset += copied;
    return static_cast<int32>(copied);
}

int32 DownloadRecord::readByte() {
    if (written == readOffset) return finished() ? -1 : -2;
    unsigned char byte;
    if (!readAt(readOffset, &byte, 1)) return -1;
    ++readOffset;
    return byte;
}
