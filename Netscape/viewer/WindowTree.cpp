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

bool isForeignWindow(HWND window, HWND own) {
    if (!window || window == HWND_BROADCAST || !IsWindow(window)) return false;
    for (HWND mine = own; mine; mine = GetParent(mine))
        if (mine == window) return false;
    return true;
}

bool isWindowOfProcess(HWND window, HANDLE process) {
    DWORD owner = 0;
    if (!window || !process || !GetWindowThreadProcessId(window, &owner)) return false;
    return owner != 0 && owner == GetProcessId(process);
}

void makeBaseUrl(char* destination, const char* source) {
    snprintf(destination, PATH_BUFFER_SIZE, "%s", source);
    char* cut = strrchr(destination, '/');
    if (!cut) cut = strrchr(destination, '\\');
    if (cut) *cut = '\0';
}
