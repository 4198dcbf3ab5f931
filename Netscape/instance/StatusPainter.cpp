// The status picture drawn into the plug-in window until the viewer's window
// covers it: a black field with a white-framed progress bar centred in it, or
// a red cross with a white outline once loading has failed.
#include "Gdi.h"
#include "PluginInstance.h"

namespace {

const COLORREF BLACK = RGB(0, 0, 0);
const COLORREF WHITE = RGB(255, 255, 255);
const COLORREF RED = RGB(255, 0, 0);

struct Painting {
    HDC dc;
    RECT area;
    HGDIOBJ nullPen;
    HGDIOBJ whitePen;
    GdiObject& extraBrush; // the white fill or the red cross, made on demand
    GdiObject& extraPen;   // the cross's second null pen
};

void drawProgressBar(Painting& p, int32 percent) {
    const RECT& a = p.area;
    int bw = (a.right - a.left) / 4;
    if (bw > 100) bw = 100;
    int bh = (a.bottom - a.top) / 16;
    if (bh > 10) bh = 10;
    int cx = (a.left + a.right) / 2, cy = (a.top + a.bottom) / 2;
    int left = cx - bw, top = cy - bh, right = left + 2 * bw, bottom = top + 2 * bh;

    SelectObject(p.dc, p.whitePen);
    Rectangle(p.dc, left, top, right, bottom);

    p.extraBrush.reset(CreateSolidBrush(WHITE));
    SelectObject(p.dc, p.extraBrush);
    SelectObject(p.dc, p.nullPen);
    // The fill stays inside the frame: the percentage counts from 0 to 100 and
    // a window too narrow for a gap gets no fill width at all.
    if (percent < 0) percent = 0;
    if (percent > 100) percent = 100;
    int fill = (2 * (bw - 2) * percent) / 100;
    if (fill < 0) fill = 0;
    Rectangle(p.dc, left + 2, top + 2, left + 3 + fill, bottom - 1);
}

void drawFailureMark(Painting& p) {
    const RECT& a = p.area;
    SelectObject(p.dc, p.whitePen);
    p.extraBrush.reset(CreateSolidBrush(RED));
    SelectObject(p.dc, p.extraBrush);

    int width = a.right - a.left, height = a.bottom - a.top;
    int q = (width < height ? width : height) / 4;
    int h = q / 2, e = q / 4;
    int x0 = (a.left + a.right) / 2 - h, y0 = (a.top + a.bottom) / 2 - h;

    const POINT firstBar[4] = {{x0, y0 + e}, {x0 + q - e, y0 + q}, {x0 + q, y0 + q - e}, {x0 + e, y0}};
    const POINT secondBar[4] = {{x0, y0 + q - e}, {x0 + e, y0 + q}, {x0 + q, y0 + e}, {x0 + q - e, y0}};
    Polygon(p.dc, firstBar, 4);
    Polygon(p.dc, secondBar, 4);

    // The first bar again without outline, pulled in by a pixel, covers the
    // second bar's outline where the two cross.
    p.extraPen.reset(CreatePen(PS_NULL, 0, 0));
    SelectObject(p.dc, p.extraPen);
    const POINT firstBarInside[4] = {
        {x0 + 1, y0 + e}, {x0 + q - e, y0 + q - 1}, {x0 + q - 1, y0 + q - e}, {x0 + e, y0 + 1}};
    Polygon(p.dc, firstBarInside, 4);
}

} // namespace

void PluginInstance::paintStatus() {
    if (!npWindow || !npWindow->window) return;
    HWND window = static_cast<HWND>(npWindow->window);

    WindowDC dc(window);
    RECT area;
    GetClientRect(window, &area);
    GdiObject blackBrush(CreateSolidBrush(BLACK));
    GdiObject nullPen(CreatePen(PS_NULL, 0, 0));
    GdiObject whitePen(CreatePen(PS_SOLID, 0, WHITE));
    GdiObject extraBrush, extraPen;
    SavedSelection saved(dc);

    SelectObject(dc, blackBrush);
    SelectObject(dc, nullPen);
    Rectangle(dc, area.left, area.top, area.right + 1, area.bottom + 1);

    Painting painting{dc, area, nullPen, whitePen, extraBrush, extraPen};
    if (state == STATE_FAILED)
        drawFailureMark(painting);
    else
        drawProgressBar(painting, progressPercent);
}
