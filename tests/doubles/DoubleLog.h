// The log that the viewer and watchdog doubles append to, one line per
// event, named by the TAVOLIN_DOUBLE_LOG variable they inherit from the
// browser. Each line is one append, so the two programs never mix lines.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <string>

inline std::string environmentText(const char* name, const char* fallback = "") {
    char value[1024];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length > 0 && length < sizeof value ? std::string(value) : std::string(fallback);
}

inline void logLine(const char* format, ...) {
    char line[4096];
    va_list arguments;
    va_start(arguments, format);
    int length = vsnprintf(line, sizeof line - 2, format, arguments);
    va_end(arguments);
    if (length < 0) return;
    if (length > static_cast<int>(sizeof line) - 3) length = sizeof line - 3;
    line[length++] = '\n';
    std::string path = environmentText("TAVOLIN_DOUBLE_LOG");
    if (path.empty()) return;
    HANDLE file =
        CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written;
    WriteFile(file, line, static_cast<DWORD>(length), &written, nullptr);
    CloseHandle(file);
}

inline std::string currentDirectory() {
    char folder[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, folder);
    return folder;
}
