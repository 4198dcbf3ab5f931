#include "GdiRecorder.h"

#include <cstring>

#include "ImportPatch.h"

namespace {

GdiRecorder* active;

struct Patch {
    const char* dll;
    const char* function;
    void* replacement;
    void** slot;
    void* original;
};

template <typename Function> Function original(int index);

HBRUSH WINAPI recordCreateSolidBrush(COLORREF colour);
HPEN WINAPI recordCreatePen(int style, int width, COLORREF colour);
BOOL WINAPI recordDeleteObject(HGDIOBJ object);
HDC WINAPI recordGetDC(HWND window);
int WINAPI recordReleaseDC(HWND window, HDC dc);
BOOL WINAPI recordRectangle(HDC dc, int left, int top, int right, int bottom);
BOOL WINAPI recordPolygon(HDC dc, const POINT* points, int count);
HGDIOBJ WINAPI recordSelectObject(HDC dc, HGDIOBJ object);

Patch patches[] = {
    {"gdi32.dll", "CreateSolidBrush", reinterpret_cast<void*>(recordCreateSolidBrush), nullptr, nullptr},
    {"gdi32.dll", "CreatePen", reinterpret_cast<void*>(recordCreatePen), nullptr, nullptr},
    {"gdi32.dll", "DeleteObject", reinterpret_cast<void*>(recordDeleteObject), nullptr, nullptr},
    {"user32.dll", "GetDC", reinterpret_cast<void*>(recordGetDC), nullptr, nullptr},
    {"user32.dll", "ReleaseDC", reinterpret_cast<void*>(recordReleaseDC), nullptr, nullptr},
    {"gdi32.dll", "Rectangle", reinterpret_cast<void*>(recordRectangle), nullptr, nullptr},
    {"gdi32.dll", "Polygon", reinterpret_cast<void*>(recordPolygon), nullptr, nullptr},
    {"gdi32.dll", "SelectObject", reinterpret_cast<void*>(recordSelectObject), nullptr, nullptr},
};

template <typename Function> Function original(int index) {
    return reinterpret_cast<Function>(patches[index].original);
}

HBRUSH WINAPI recordCreateSolidBrush(COLORREF colour) {
    ++active->calls;
    HBRUSH brush = original<HBRUSH(WINAPI*)(COLORREF)>(0)(colour);
    if (brush) ++active->objectsCreated;
    return brush;
}
HPEN WINAPI recordCreatePen(int style, int width, COLORREF colour) {
    ++active->calls;
    HPEN pen = original<HPEN(WINAPI*)(int, int, COLORREF)>(1)(style, width, colour);
    if (pen) ++active->objectsCreated;
    return pen;
}
BOOL WINAPI recordDeleteObject(HGDIOBJ object) {
    ++active->calls;
    BOOL deleted = original<BOOL(WINAPI*)(HGDIOBJ)>(2)(object);
    ++(deleted ? active->objectsDeleted : active->deletesRefused);
    return deleted;
}
HDC WINAPI recordGetDC(HWND window) {
    ++active->calls;
    HDC dc = original<HDC(WINAPI*)(HWND)>(3)(window);
    if (dc) ++active->contextsTaken;
    return dc;
}
int WINAPI recordReleaseDC(HWND window, HDC dc) {
    ++active->calls;
    int released = original<int(WINAPI*)(HWND, HDC)>(4)(window, dc);
    if (released) ++active->contextsReleased;
    return released;
}
BOOL WINAPI recordRectangle(HDC dc, int left, int top, int right, int bottom) {
    ++active->calls;
    active->drawn.push_back({"Rectangle", {{left, top}, {right, bottom}}});
    return original<BOOL(WINAPI*)(HDC, int, int, int, int)>(5)(dc, left, top, right, bottom);
}
BOOL WINAPI recordPolygon(HDC dc, const POINT* points, int count) {
    ++active->calls;
    active->drawn.push_back({"Polygon", std::vector<POINT>(points, points + count)});
    return original<BOOL(WINAPI*)(HDC, const POINT*, int)>(6)(dc, points, count);
}
HGDIOBJ WINAPI recordSelectObject(HDC dc, HGDIOBJ object) {
    ++active->calls;
    return original<HGDIOBJ(WINAPI*)(HDC, HGDIOBJ)>(7)(dc, object);
}

} // namespace

GdiRecorder::GdiRecorder() {
    active = this;
    for (Patch& patch : patches) {
        patch.slot = importSlot(patch.dll, patch.function);
        if (!patch.slot) continue; // a function this program never imports
        patch.original = *patch.slot;
        writeSlot(patch.slot, patch.replacement);
    }
}

GdiRecorder::~GdiRecorder() {
    for (Patch& patch : patches)
        if (patch.slot) writeSlot(patch.slot, patch.original);
    active = nullptr;
}
