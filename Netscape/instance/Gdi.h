// Owners of the device contexts and drawing objects that a paint uses, so
// that every path gives them back.
#pragma once

#include <windows.h>

// A window's device context from GetDC, released on scope exit.
class WindowDC {
  public:
    explicit WindowDC(HWND window) : window(window), dc(GetDC(window)) {}
    ~WindowDC() {
        if (dc) ReleaseDC(window, dc);
    }
    WindowDC(const WindowDC&) = delete;
    WindowDC& operator=(const WindowDC&) = delete;
    operator HDC() const { return dc; }

  private:
    HWND window;
    HDC dc;
};

// A pen or brush, deleted on scope exit; it must be out of every context by then.
class GdiObject {
  public:
    GdiObject() = default;
    explicit GdiObject(HGDIOBJ object) : object(object) {}
    ~GdiObject() {
        if (object) DeleteObject(object);
    }
    GdiObject(const GdiObject&) = delete;
    GdiObject& operator=(const GdiObject&) = delete;
    void reset(HGDIOBJ replacement) {
        if (object) DeleteObject(object);
        object = replacement;
    }
    operator HGDIOBJ() const { return object; }

  private:
    HGDIOBJ object = nullptr;
};

// Remembers the brush and pen a context had before a paint selected its own,
// and selects them back on scope exit. Declare it after the objects it will
// see selected, so that they are out of the context before they are deleted.
class SavedSelection {
  public:
    explicit SavedSelection(HDC dc)
        : dc(dc), brush(GetCurrentObject(dc, OBJ_BRUSH)), pen(GetCurrentObject(dc, OBJ_PEN)) {}
    ~SavedSelection() {
        SelectObject(dc, brush);
        SelectObject(dc, pen);
    }
    SavedSelection(const SavedSelection&) = delete;
    SavedSelection& operator=(const SavedSelection&) = delete;

  private:
    HDC dc;
    HGDIOBJ brush;
    HGDIOBJ pen;
};
