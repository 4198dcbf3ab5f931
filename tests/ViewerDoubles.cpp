#include "ViewerDoubles.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "HostWindow.h"
#include "viewer/programs.h"

namespace {

std::string programFolder() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string full(path);
    return full.substr(0, full.find_last_of('\\'));
}

const char* const PREFERENCES_KEY = PRODUCT_REGISTRY_KEY "\\" PREFERENCES_SUBKEY;

} // namespace

void setInstallValue(DWORD type, const void* data, DWORD size) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, PREFERENCES_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, INSTALL_PATH_VALUE, 0, type, static_cast<const BYTE*>(data), size);
    RegCloseKey(key);
}

void setInstallFolder(const std::string& folder) {
    setInstallValue(REG_SZ, folder.c_str(), static_cast<DWORD>(folder.size() + 1));
}

void removeInstallFolder() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, PREFERENCES_KEY, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueA(key, INSTALL_PATH_VALUE);
    RegCloseKey(key);
}

namespace {

// Closes the watchdog windows of other processes: one that a test program
// run before this one left behind would be told of the browser instead of a
// new watchdog being started.
void closeWatchdogs() {
    while (HWND watchdog = FindWindowA(WATCHDOG_CLASS, WATCHDOG_TITLE)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(watchdog, &owner);
        if (owner == GetCurrentProcessId()) break; // a test's own stand-in window
        PostMessageA(watchdog, WM_CLOSE, 0, 0);
        if (!pumpUntil([&] { return !IsWindow(watchdog); }, 5000)) break;
    }
}

} // namespace

InstalledDoubles::InstalledDoubles() : folder(programFolder() + "\\doubles") {
    // Beside the temp folder, which a test may give the plug-in as its own.
    char temp[MAX_PATH];
    DWORD length = GetTempPathA(MAX_PATH, temp);
    if (length > 1 && temp[length - 1] == '\\') temp[length - 1] = '\0';
    if (char* parent = strrchr(temp, '\\')) parent[1] = '\0';
    static int serial = 0;
    char name[MAX_PATH];
    snprintf(name, sizeof name, "%sdoubles-%lu-%d.log", temp, GetCurrentProcessId(), ++serial);
    logPath = name;
    DeleteFileA(logPath.c_str());
    setInstallFolder(folder);
    SetEnvironmentVariableA("TAVOLIN_DOUBLE_LOG", logPath.c_str());
    viewerReady("window");
    viewerClose("obey");
    SetEnvironmentVariableA("TAVOLIN_WATCHDOG_WINDOW", nullptr);
    closeWatchdogs();
}

InstalledDoubles::~InstalledDoubles() {
    for (DWORD id : viewers()) {
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
    }
    closeWatchdogs();
    DeleteFileA(logPath.c_str());
    SetEnvironmentVariableA("TAVOLIN_DOUBLE_LOG", nullptr);
}

std::vector<std::string> InstalledDoubles::log() const {
    std::vector<std::string> lines;
    std::ifstream file(logPath);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> InstalledDoubles::logged(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const std::string& line : log())
        if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line.substr(prefix.size()));
    return found;
}

std::vector<DWORD> InstalledDoubles::viewers() const {
    std::vector<DWORD> ids;
    for (const std::string& id : logged("viewer start "))
        ids.push_back(strtoul(id.c_str(), nullptr, 10));
    return ids;
}

void InstalledDoubles::viewerReady(const char* mode) {
    SetEnvironmentVariableA("TAVOLIN_VIEWER_READY", mode);
}

void InstalledDoubles::viewerClose(const char* mode) {
    SetEnvironmentVariableA("TAVOLIN_VIEWER_CLOSE", mode);
}

bool pumpUntil(const std::function<bool()>& condition, DWORD timeoutMs) {
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (condition()) return true;
        if (GetTickCount() - start > timeoutMs) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

bool processEnded(DWORD processId, DWORD* exitCode) {
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, processId);
    if (!process) return true;
    bool ended = WaitForSingleObject(process, 5000) == WAIT_OBJECT_0;
    if (exitCode) GetExitCodeProcess(process, exitCode);
    CloseHandle(process);
    return ended;
}

MessageBoxCloser::MessageBoxCloser() : watcher([this] { watch(); }) {}

MessageBoxCloser::~MessageBoxCloser() {
    stopping = true;
    watcher.join();
}

void MessageBoxCloser::watch() {
    while (!stopping) {
        HWND box = nullptr;
        while ((box = FindWindowExA(nullptr, box, "#32770", nullptr))) {
            DWORD owner = 0;
            GetWindowThreadProcessId(box, &owner);
            if (owner == GetCurrentProcessId() && IsWindowVisible(box)) break;
        }
        if (!box) {
            Sleep(10);
            continue;
        }
        char caption[512] = {};
        GetWindowTextA(box, caption, sizeof caption);
        closed.emplace_back(caption, messageBoxText(box));
        SendMessageA(box, WM_COMMAND, IDOK, 0);
        pumpUntil([&] { return !IsWindow(box); }, 5000);
    }
}
