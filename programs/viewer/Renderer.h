// Draws the world in perspective from a viewpoint: solid, shaded boxes in
// depth order, painted off-screen and copied to the window in one step.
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

  private:
    struct DrawnFace {
        int32_t entity;
        POINT corners[4];
    };
    std::vector<DrawnFace> drawn; // in drawing order, nearest last
};

// Writes the window's client area, as read back from the window, to a
// 24-bit BMP file.
bool saveWindowBitmap(HWND window, const char* path);
