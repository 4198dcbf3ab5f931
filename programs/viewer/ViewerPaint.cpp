// Painting the view, and keeping it over the plug-in window: moved and
// sized with it, hidden while it is hidden or its browser is minimised.
#include "Viewer.h"

#include <cstdio>

#include "Clock.h"

void Viewer::repaint() {
    double began = clockSeconds();
    renderer.draw(view, world, free);
    if (!snapshot.empty()) saveWindowBitmap(view, snapshot.c_str());
    if (!timing.empty() && !timingWritten) writeTiming(began, clockSeconds());
}

// One line of milliseconds: reading the world (on its own thread), making
// the view's window meanwhile, then waiting for the world, making the
// control window and placing the view, the ready report, the wait from its
// end to the first paint, and the first frame's own steps; then the faces
// it filled.
void Viewer::writeTiming(double paintBegan, double snapshotSaved) {
    timingWritten = true;
    const FrameTimes& frame = renderer.lastFrame();
    FILE* file = fopen(timing.c_str(), "w");
    if (!file) return;
    fprintf(file,
            "read %.3f view %.3f joined %.3f windows %.3f ready %.3f waited %.3f faces %.3f sort %.3f "
            "fill %.3f show %.3f snapshot %.3f drawn %lu\n",
            loadTook * 1000, (viewMadeAt - startedAt) * 1000, (loadedAt - viewMadeAt) * 1000,
            (windowsAt - loadedAt) * 1000, (readyAt - windowsAt) * 1000,
            (paintBegan - readyAt) * 1000, frame.faces * 1000, frame.sort * 1000, frame.fill * 1000,
            frame.show * 1000,
            (snapshotSaved - paintBegan - frame.faces - frame.sort - frame.fill - frame.show) * 1000,
            static_cast<unsigned long>(frame.drawn));
    fclose(file);
}

void Viewer::followPluginWindow() {
    RECT area;
    if (!GetClientRect(plugin, &area)) return;
    POINT origin = {0, 0};
    ClientToScreen(plugin, &origin);
    HWND root = GetAncestor(plugin, GA_ROOT);
    bool showing = IsWindowVisible(plugin) && !(root && IsIconic(root)) && area.right > 0 && area.bottom > 0;

    RECT now;
    GetWindowRect(view, &now);
    if (now.left != origin.x || now.top != origin.y || now.right - now.left != area.right ||
        now.bottom - now.top != area.bottom)
        SetWindowPos(view, nullptr, origin.x, origin.y, area.right, area.bottom,
                     SWP_NOACTIVATE | SWP_NOZORDER | SWP_NOOWNERZORDER);
    if (showing != (IsWindowVisible(view) != FALSE)) ShowWindow(view, showing ? SW_SHOWNOACTIVATE : SW_HIDE);
}
