// Records the GDI work of the code linked into this test program: while a
// recorder lives, the program's imports of the device-context, pen, brush
// and drawing functions are redirected to counting wrappers that call the
// real functions. Shows which rectangles and polygons were drawn, and
// whether every object and device context was given back.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct DrawCall {
    std::string shape;         // "Rectangle" or "Polygon"
    std::vector<POINT> points; // a rectangle as its two corners
};

class GdiRecorder {
  public:
    GdiRecorder();
    ~GdiRecorder();
    GdiRecorder(const GdiRecorder&) = delete;
    GdiRecorder& operator=(const GdiRecorder&) = delete;

    int objectsCreated = 0;
    int objectsDeleted = 0;   // successful DeleteObject calls
    int deletesRefused = 0;   // DeleteObject calls that failed (an object still selected, say)
    int contextsTaken = 0;    // GetDC
    int contextsReleased = 0; // ReleaseDC
    int calls = 0;            // every recorded call, drawing included
    std::vector<DrawCall> drawn;
};

inline bool operator==(const POINT& a, const POINT& b) {
    return a.x == b.x && a.y == b.y;
}
