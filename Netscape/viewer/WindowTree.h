// Small window and URL functions of the viewer bridge.
#pragma once

#include <windows.h>

// The outermost ancestor of window: the window itself when it has no
// parent, null for a null window.
HWND topLevelWindow(HWND window);

// Copies source into destination (both PATH_BUFFER_SIZE characters) and ends
// the copy at its last forward slash or, only when there is none, at its
// last backslash; the separator itself goes. A text with neither stays whole.
void makeBaseUrl(char* destination, const char* source);
