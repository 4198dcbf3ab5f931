// How the reference programs find each other. Every running viewer owns a
// hidden top-level control window of this class whose title names the
// plug-in window it serves, so that the watchdog can find the viewers of a
// browser that went away and close them.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define VIEWER_CONTROL_CLASS "TavolinViewerControl"
// The title: this prefix and the plug-in window's handle in decimal.
#define VIEWER_CONTROL_TITLE_PREFIX "TAVOLIN viewer for "
// Sent to a control window: the answer is the plug-in window its viewer
// serves. The title is only for people; anyone may change it.
const UINT VIEWER_CONTROL_QUERY = WM_APP + 16;

inline void viewerControlTitle(HWND pluginWindow, char* title, size_t size) {
    snprintf(title, size, VIEWER_CONTROL_TITLE_PREFIX "%ld",
             static_cast<long>(reinterpret_cast<INT_PTR>(pluginWindow)));
}

// The plug-in window a control window's title names, or null.
inline HWND pluginWindowOfControl(HWND control) {
    char title[128] = {};
    GetWindowTextA(control, title, sizeof title);
    size_t prefix = strlen(VIEWER_CONTROL_TITLE_PREFIX);
    if (strncmp(title, VIEWER_CONTROL_TITLE_PREFIX, prefix) != 0) return nullptr;
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(strtol(title + prefix, nullptr, 10)));
}
