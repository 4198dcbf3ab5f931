// Draws the world in perspective from a viewpoint: solid, shaded boxes in
// depth order, painted off-screen and copied to the window in one step.
// Boxes outside the view are left out and faces are clipped to the view, so
// that a box however large or near costs no more than one that fills it.
#pragma once

#include <windows.h>

#include <vector>

#include "World.h"

class Renderer {
  public:
    // Draws into the window's client area.
    void draw(HWND window, const World& world, const Viewpoint& from);
    // The shown entity drawn at that client point, or 0.
    int32_t entityAt(POINT point) const;

    // A face after clipping has at most this many corners: four, one more
    // for the near plane, one more for each of the four screen edges.
    static const int MAX_CORNERS = 9;

  private:
    struct DrawnFace {
        int32_t entity;
        int count;
        POINT corners[MAX_CORNERS];
    };
    std::vector<DrawnFace> drawn; // in drawing order, nearest last
};

// Writes the window's client area, as read back from the window, to a
// 24-bit BMP file.
bool saveWindowBitmap(HWND window, const char* path);
