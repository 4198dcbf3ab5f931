// A frame's pixels in memory, with the entity drawn at each pixel beside
// them, and the polygon fill that paints both: a scanline fill with the
// rule a region made from the same corners follows (alternate filling; a
// row y is crossed at the top of its pixels, and a span runs from the
// first pixel at or right of the left crossing up to, not including, the
// first at or right of the right crossing), so a face covers exactly the
// pixels a GDI polygon of its corners would, and a point lies on a face
// exactly when the face's polygon region holds it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

class Raster {
  public:
    // Sizes the frame (at least one pixel each way) and fills it with the
    // background, entity 0 everywhere.
    void clear(int width, int height, uint32_t pixel);
    // Fills the polygon with pixel and marks it as entity's; corners are in
    // pixels, up to MAX_CORNERS of them, the polygon's parts outside the
    // frame left out.
    void fill(const POINT* corners, int count, uint32_t pixel, int32_t entity);
    // The entity at a pixel, 0 for the background or outside the frame.
    int32_t entityAt(int x, int y) const;

    int width() const { return columns; }
    int height() const { return rows; }
    // Top row first, each pixel 0x00RRGGBB: a 32-bit top-down DIB's layout.
    const uint32_t* pixels() const { return colours.data(); }

    // A pixel value from a COLORREF.
    static uint32_t pixelOf(COLORREF colour) {
        return static_cast<uint32_t>(GetRValue(colour)) << 16 | static_cast<uint32_t>(GetGValue(colour)) << 8 |
               GetBValue(colour);
    }

    static const int MAX_CORNERS = 64;

  private:
    int columns = 0, rows = 0;
    std::vector<uint32_t> colours;
    std::vector<int32_t> entities;
};
