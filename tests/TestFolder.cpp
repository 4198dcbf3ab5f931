#include "TestFolder.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>

namespace {

std::string variable(const char* name) {
    char value[MAX_PATH] = {};
    GetEnvironmentVariableA(name, value, MAX_PATH);
    return value;
}

} // namespace

TestFolder::TestFolder() : savedTmp(variable("TMP")), savedTemp(variable("TEMP")) {
    char base[MAX_PATH];
    GetTempPathA(MAX_PATH, base);
    static int serial = 0;
    char name[MAX_PATH];
    snprintf(name, sizeof name, "%stavtest-%lu-%d", base, GetCurrentProcessId(), ++serial);
    CreateDirectoryA(name, nullptr);
    folder = name;
    SetEnvironmentVariableA("TMP", folder.c_str());
    SetEnvironmentVariableA("TEMP", folder.c_str());
}

TestFolder::~TestFolder() {
    for (const std::string& name : files())
        DeleteFileA(file(name).c_str());
    RemoveDirectoryA(folder.c_str());
    SetEnvironmentVariableA("TMP", savedTmp.c_str());
    SetEnvironmentVariableA("TEMP", savedTemp.c_str());
}

void TestFolder::create(const std::string& name, const std::string& text) const {
    FILE* f = fopen(file(name).c_str(), "wb");
    if (!f) return;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

bool TestFolder::exists(const std::string& name) const {
    return GetFileAttributesA(file(name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> TestFolder::files() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}
