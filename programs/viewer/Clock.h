// Seconds on the performance counter: the viewer's own timings of its start
// and frames (see Viewer::writeTiming).
#pragma once

#include <windows.h>

inline double clockSeconds() {
    LARGE_INTEGER now, rate;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&rate);
    return static_cast<double>(now.QuadPart) / static_cast<double>(rate.QuadPart);
}
