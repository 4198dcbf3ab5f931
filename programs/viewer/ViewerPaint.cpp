// Painting the view, and keeping it over the plug-in window: moved and
// sized with it, hidden while it is hidden or its browser is minimised.
#include "Viewer.h"

void Viewer::repaint() {
    renderer.draw(view, world, free);
    if (!snapshot.empty()) saveWindowBitmap(view, snapshot.c_str());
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
