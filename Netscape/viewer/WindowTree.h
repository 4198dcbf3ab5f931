// Small window and URL functions of the viewer bridge.
#pragma once

#include <windows.h>

// The outermost ancestor of window: the window itself when it has no
// parent, null for a null window.
HWND topLevelWindow(HWND window);

// Whether window names a window that is neither HWND_BROADCAST nor own nor
// one of own's ancestors (parents and owners); own may be null.
bool isForeignWindow(HWND window, HWND own);

// Whether window belongs to the process of the handle process.
bool isWindowOfProcess(HWND window, HANDLE process);

// Copies source into destination (both PATH_BUFFER_SIZE characters) and ends
// the copy at its last forward slash or, only when there is none, at its
// last backslash; the separator itself goes. A text with neither stays whole.
void makeBaseUrl(char* destination, const char* source);
