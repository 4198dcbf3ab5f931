// Serving a record's bytes to the viewer while they arrive: a block at a
// time through a named shared section, or a byte at a time.
#include <cstdio>

#include "../viewer/Sections.h"
#include "DownloadRecord.h"

int32 DownloadRecord::readBlock(uint32 size, uint32 section) {
    uint32 available = written - readOffset;
    if ((size < available ? size : available) == 0) return finished ? 0 : -1;

    // A section that cannot be had at the size asked for (the viewer's is
    // smaller, say) takes nothing: no byte is written past a view.
    SectionView shared(UrlReadSectionName(section).text, size);
    if (!shared.start()) return 0;

    size_t copied = 0;
    if (file) {
        RecordLock hold(*this);
        fseek(file, static_cast<long>(readOffset), SEEK_SET);
        copied = fread(shared.start(), 1, size, file);
        // The next append must land at the end of what was written.
        if (stream) fseek(file, static_cast<long>(written), SEEK_SET);
    }
    readOffset += static_cast<uint32>(copied);
    return static_cast<int32>(copied);
}

int32 DownloadRecord::readByte() {
    if (written == readOffset) return finished ? -1 : -2;
    if (!file) return -1;
    int byte;
    {
        RecordLock hold(*this);
        fseek(file, static_cast<long>(readOffset), SEEK_SET);
        byte = fgetc(file);
        if (stream) fseek(file, static_cast<long>(written), SEEK_SET);
    }
    if (byte == EOF) return -1;
    ++readOffset;
    return byte;
}
