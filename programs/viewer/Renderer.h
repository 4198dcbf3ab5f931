// Draws the world in perspective from a viewpoint: solid, shaded boxes in
// depth order, filled into a frame in memory and put on the window in one
// step. Boxes outside the view are left out and faces are clipped to the
// view, so that a box however large or near costs no more than one that
// fills it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "Raster.h"
#include "World.h"

// Where the last frame's time went, in seconds, and how much it drew.
struct FrameTimes {
    double faces = 0; // the shown boxes' faces made: placed, culled, clipped and projected
    double sort = 0;  // the faces put in depth order
    double fill = 0;  // filled
    double show = 0;  // the frame put on the window
    size_t drawn = 0; // faces filled
};

class Renderer {
  public:
    // Draws into the window's client area.
    void draw(HWND window, const World& world, const Viewpoint& from);
    // The shown entity drawn at that client point in the last frame, or 0.
    int32_t entityAt(POINT point) const;
    const FrameTimes& lastFrame() const { return times; }

    // A face after clipping has at most this many corners: four, one more
    // for the near plane, one more for each of the four screen edges.
    static const int MAX_CORNERS = 9;

    // A face to fill: its corners in pixels, projected, clipped and cut to
    // whole pixels, lie in the frame's list of corners from first on.
    struct Face {
        int32_t entity;
        uint32_t pixel;
        float depth; // of its corners in camera space, on average
        uint32_t first, count;
    };

  private:
    Raster raster;
    // Kept from frame to frame, so that a frame allocates nothing once the
    // world's size has been seen; small, since memory a process touches
    // for the first time costs it more than the work done in it.
    std::vector<Face> faces;
    std::vector<POINT> corners;
    std::vector<uint64_t> order; // far to near: the depth's bits inverted, then the face's place
    FrameTimes times;
};

// Writes the window's client area, as read back from the window, to a
// 24-bit BMP file.
bool saveWindowBitmap(HWND window, const char* path);
