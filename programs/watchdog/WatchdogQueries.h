// Questions a caller may send to the watchdog's window to learn what it
// watches. They are the watchdog's own, outside the plug-in's messages, and
// let tests and diagnostics see the set of browser windows it keeps.
#pragma once

#include <windows.h>

// lParam a window: the answer is 1 when the watchdog keeps that browser window, else 0.
const UINT WARDLIN_KNOWS_WINDOW = WM_APP + 1;
// No parameters: the answer is the number of browser windows the watchdog keeps.
const UINT WARDLIN_WINDOW_COUNT = WM_APP + 2;
