// The named shared sections through which a block read's bytes pass: their
// names and a scoped view, as the plug-in and the viewer both use them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "protocol.h"

// The section name of a read id.
struct UrlReadSectionName {
    explicit UrlReadSectionName(uint32_t readId) {
        snprintf(text, sizeof text, URL_READ_SECTION_FORMAT, static_cast<unsigned long>(readId));
    }
    char text[URL_READ_SECTION_NAME_SIZE];
};

// A paging-file section of that name (created, or opened when it exists)
// and one view of size bytes of it, both given back on scope exit. An
// existing section keeps its own size: a view larger than it fails, so that
// no byte is ever written or read past a view.
class SectionView {
  public:
    SectionView(const char* name, uint32_t size) {
        section = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size, name);
        if (section) view = MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, size);
        if (view) this->size = size;
    }
    ~SectionView() {
        if (view) UnmapViewOfFile(view);
        if (section) CloseHandle(section);
    }
    SectionView(const SectionView&) = delete;
    SectionView& operator=(const SectionView&) = delete;

    void* start() const { return view; }
    // The bytes the view holds: 0 without a view.
    uint32_t bytes() const { return size; }

  private:
    HANDLE section = nullptr;
    void* view = nullptr;
    uint32_t size = 0;
};

// A view of the whole of a section that somebody else already holds, given
// back on scope exit. A name nobody holds yields no view: a section made here
// would vanish with its handle, and with it whatever was copied into it.
class HeldSectionView {
  public:
    explicit HeldSectionView(const char* name) {
        section = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name);
        if (section) view = MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, 0);
        MEMORY_BASIC_INFORMATION region = {};
        if (view && VirtualQuery(view, &region, sizeof region) == sizeof region) size = region.RegionSize;
    }
    ~HeldSectionView() {
        if (view) UnmapViewOfFile(view);
        if (section) CloseHandle(section);
    }
    HeldSectionView(const HeldSectionView&) = delete;
    HeldSectionView& operator=(const HeldSectionView&) = delete;

    void* start() const { return size ? view : nullptr; }
    // The bytes the section really holds (whole pages): 0 without a view.
    SIZE_T bytes() const { return size; }

  private:
    HANDLE section = nullptr;
    void* view = nullptr;
    SIZE_T size = 0;
};
