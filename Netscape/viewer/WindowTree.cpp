#include "WindowTree.h"

#include <cstdio>
#include <cstring>

#include "../download/DownloadRecord.h"

HWND topLevelWindow(HWND window) {
    if (!window) return nullptr;
    while (HWND parent = GetParent(window))
        window = parent;
    return window;
}

void makeBaseUrl(char* destination, const char* source) {
    snprintf(destination, PATH_BUFFER_SIZE, "%s", source);
    char* cut = strrchr(destination, '/');
    if (!cut) cut = strrchr(destination, '\\');
    if (cut) *cut = '\0';
}
