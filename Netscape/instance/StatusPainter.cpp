// The status picture drawn into the plug-in window until the viewer's window
// covers it: a black field with a white-framed progress bar centred in it, or
// a red cross with a white outline once loading has failed. It draws with
// the stock pens and brushes (the red one is the context's own brush), so a
// paint creates no GDI object.
#include "Gdi.h"
#include "PluginInstance.h"

namespace {

const COLORREF RED = RGB(255, 0, 0);

// Where the progress bar lies in area: its white frame, and the width of its
// fill for percent.
struct BarGeometry {
    int left, top, right, bottom;
    int fill;
};

BarGeometry barGeometry(const RECT& a, int32 percent) {
    int bw = (a.right - a.left) / 4;
    if (bw > 100) bw = 100;
    int bh = (a.bottom - a.top) / 16;
    if (bh > 10) bh = 10;
    int cx = (a.left + a.right) / 2, cy = (a.top + a.bottom) / 2;
    int left = cx - bw, top = cy - bh;
    // The fill stays inside the frame: the percentage counts from 0 to 100 and
    // a window too narrow for a gap gets no fill width at all.
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    int fill = (2 * (bw - 2) * percent) / 100;
    if (fill < 0) fill = 0;
    return {left, top, left + 2 * bw, top + 2 * bh, fill};
}

void drawProgressBar(HDC dc, const RECT& area, int32 percent) {
    BarGeometry bar = barGeometry(area, percent);
    SelectObject(dc, GetStockObject(WHITE_PEN));
    Rectangle(dc, bar.left, bar.top, bar.right, bar.bottom);

    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, bar.left + 2, bar.top + 2, bar.left + 3 + bar.fill, bar.bottom - 1);
}

// Draws the part of the bar's fill between the widths from and to, as a
// whole picture with fill to would have it: white where the fill grew, black
// where it shrank. The rest of the picture is as the last paint left it.
void drawFillChange(HDC dc, const RECT& area, int from, int to) {
    BarGeometry bar = barGeometry(area, 0);
    int low = from < to ? from : to, high = from < to ? to : from;
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(to > from ? WHITE_BRUSH : BLACK_BRUSH));
    Rectangle(dc, bar.left + 2 + low, bar.top + 2, bar.left + 3 + high, bar.bottom - 1);
}

void drawFailureMark(HDC dc, const RECT& a) {
    SelectObject(dc, GetStockObject(WHITE_PEN));
    COLORREF formerColour = SetDCBrushColor(dc, RED);
    SelectObject(dc, GetStockObject(DC_BRUSH));

    int width = a.right - a.left, height = a.bottom - a.top;
    int q = (width < height ? width : height) / 4;
    int h = q / 2, e = q / 4;
    int x0 = (a.left + a.right) / 2 - h, y0 = (a.top + a.bottom) / 2 - h;

    const POINT firstBar[4] = {{x0, y0 + e}, {x0 + q - e, y0 + q}, {x0 + q, y0 + q - e}, {x0 + e, y0}};
    const POINT secondBar[4] = {{x0, y0 + q - e}, {x0 + e, y0 + q}, {x0 + q, y0 + e}, {x0 + q - e, y0}};
    Polygon(dc, firstBar, 4);
    Polygon(dc, secondBar, 4);

    // The first bar again without outline, pulled in by a pixel, covers the
    // second bar's outline where the two cross.
    SelectObject(dc, GetStockObject(NULL_PEN));
    const POINT firstBarInside[4] = {
        {x0 + 1, y0 + e}, {x0 + q - e, y0 + q - 1}, {x0 + q - 1, y0 + q - e}, {x0 + e, y0 + 1}};
    Polygon(dc, firstBarInside, 4);
    if (formerColour != CLR_INVALID) SetDCBrushColor(dc, formerColour);
}

} // namespace

HWND PluginInstance::statusWindow() const {
    if (!npWindow || !npWindow->window) return nullptr;
    // The peer, while there is one, covers the browser's window.
    return peerWindow ? peerWindow : static_cast<HWND>(npWindow->window);
}

PluginInstance::StatusShown PluginInstance::statusToShow() const {
    StatusShown picture;
    picture.window = statusWindow();
    if (!picture.window) return picture;
    GetClientRect(picture.window, &picture.area);
    picture.state = state;
    picture.percent = progressPercent;
    picture.fill = state == STATE_FAILED ? 0 : barGeometry(picture.area, progressPercent).fill;
    return picture;
}

void PluginInstance::paintStatus() {
    StatusShown picture = statusToShow();
    if (!picture.window) return;

    WindowDC dc(picture.window);
    if (!dc) return;
    SavedSelection saved(dc);
    const RECT& area = picture.area;
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, area.left, area.top, area.right + 1, area.bottom + 1);

    if (state == STATE_FAILED)
        drawFailureMark(dc, area);
    else
        drawProgressBar(dc, area, progressPercent);
    statusShown = picture;
}

void PluginInstance::paintStatusIfChanged() {
    // Most writes of a world move the percentage not at all: with the same
    // window, state and area (kept until the window moves), the picture is
    // the same, and the window's area is not asked for again.
    HWND window = statusWindow();
    if (window && window == statusShown.window && state == statusShown.state && progressPercent == statusShown.percent)
        return;
    StatusShown picture = statusToShow();
    const StatusShown& shown = statusShown;
    bool sameFrame = picture.window && picture.window == shown.window && EqualRect(&picture.area, &shown.area) &&
                     picture.state == shown.state;
    if (!sameFrame) {
        paintStatus();
        return;
    }
    if (picture.fill == shown.fill) {
        statusShown = picture; // the same pixels, at the new percentage
        return;
    }
    // Only the bar's fill moved: the strip between its two ends is drawn,
    // which leaves the pixels a whole picture would, without filling the
    // window's field again (most of a paint's time in a large window).
    WindowDC dc(picture.window);
    if (!dc) return;
    SavedSelection saved(dc);
    drawFillChange(dc, picture.area, shown.fill, picture.fill);
    statusShown = picture;
}
