// Serving a record's bytes to the viewer while they arrive: a block at a
// time through the viewer's named shared section, or a byte at a time.
#include <cstdio>

#include "DownloadRecord.h"

namespace {

// A view of the whole of an existing named section, given back on scope
// exit. A name nobody holds yields no view: a section made here would vanish
// with its handle, and with it whatever was copied into it.
class SectionView {
  public:
    explicit SectionView(const char* name) {
        section = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
        if (section) view = MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, 0);
        MEMORY_BASIC_INFORMATION region = {};
        if (view && VirtualQuery(view, &region, sizeof region) == sizeof region) size = region.RegionSize;
    }
    ~SectionView() {
        if (view) UnmapViewOfFile(view);
        if (section) CloseHandle(section);
    }
    SectionView(const SectionView&) = delete;
    SectionView& operator=(const SectionView&) = delete;
    void* start() const { return size ? view : nullptr; }
    // The bytes the section really holds (whole pages).
    SIZE_T bytes() const { return size; }

  private:
    HANDLE section = nullptr;
    void* view = nullptr;
    SIZE_T size = 0;
};

const int SECTION_NAME_SIZE = 32;
// The most a block answer can report.
const uint32 LARGEST_BLOCK = 0x7FFFFFFF;

} // namespace

int32 DownloadRecord::readBlock(uint64_t requested, uint32 section) {
    uint32 available = written - readOffset;
    if ((requested < available ? requested : available) == 0) return finished() ? 0 : -1;

    char name[SECTION_NAME_SIZE];
    snprintf(name, sizeof name, "URLRead:%lx", static_cast<unsigned long>(section));
    SectionView shared(name);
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
