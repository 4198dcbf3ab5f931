// Starting the viewer on a world that has arrived whole, after making sure
// the watchdog runs and knows the browser's top-level window.
#include <cstdio>
#include <cstring>

#include "../instance/PluginInstance.h"
#include "Preferences.h"
#include "WindowTree.h"
#include "programs.h"
#include "protocol.h"

namespace {

// Room for the quoted program path, the arguments and the world's path,
// each limited to a path's length: the command line cannot be cut short.
const int COMMAND_LINE_SIZE = 1024;
const int FAILURE_MESSAGE_SIZE = 1024;

bool isWorldFile(const char* path) {
    FILE* file = fopen(path, "rb");
    if (!file) return false;
    char magic[WORLD_MAGIC_LENGTH];
    size_t got = fread(magic, 1, sizeof magic, file);
    fclose(file);
    return got == sizeof magic && memcmp(magic, WORLD_MAGIC, sizeof magic) == 0;
}

// Starts a program of the product with the install folder as current
// directory, the browser's own environment and default start-up settings.
bool startProgram(char* commandLine, const char* folder, PROCESS_INFORMATION& started) {
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    return CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, folder, &startup,
                          &started);
}

void contactWatchdog(const char* folder, HWND browserWindow) {
    if (HWND watchdog = FindWindowA(WATCHDOG_CLASS, WATCHDOG_TITLE)) {
        PostMessageA(watchdog, WDM_BROWSER_WINDOW, 0, reinterpret_cast<LPARAM>(browserWindow));
        return;
    }
    char program[COMMAND_LINE_SIZE], commandLine[COMMAND_LINE_SIZE];
    int length = snprintf(program, sizeof program, WATCHDOG_PATH_FORMAT, folder, WATCHDOG_NAME);
    if (length < 0 || length >= COMMAND_LINE_SIZE) return;
    length = snprintf(commandLine, sizeof commandLine, "\"%s\" " WATCHDOG_ARGUMENT_FORMAT, program,
                      static_cast<int>(reinterpret_cast<INT_PTR>(browserWindow)));
    if (length < 0 || length >= COMMAND_LINE_SIZE) return;
    // Whether the watchdog starts is not examined; it is not tracked.
    PROCESS_INFORMATION started;
    if (startProgram(commandLine, folder, started)) {
        CloseHandle(started.hThread);
        CloseHandle(started.hProcess);
    }
}

} // namespace

void PluginInstance::launchViewer(const char* path) {
    if (launchAttempted) return;
    if (!worldComplete || !isWorldFile(path)) {
        launchAttempted = 1;
        state = STATE_FAILED;
        paintStatus();
        return;
    }
    // A browser may deliver the whole world before it gives the window: the
    // launch then waits for the window (attachWindow starts it), while the
    // status picture shows the world downloaded.
    if (!npWindow || !npWindow->window) {
        paintStatus();
        return;
    }
    launchAttempted = 1;

    char folder[PATH_BUFFER_SIZE];
    readPreference(PREFERENCES_SUBKEY, INSTALL_PATH_VALUE, DEFAULT_INSTALL_FOLDER, folder, sizeof folder);
    HWND window = static_cast<HWND>(npWindow->window);
    contactWatchdog(folder, topLevelWindow(window));
    // The viewer talks to the peer, a window of the plug-in's own class,
    // whatever the browser does to the procedure of its own window.
    if (openPeer()) window = peerWindow;

    char commandLine[COMMAND_LINE_SIZE];
    int length = snprintf(commandLine, sizeof commandLine, "\"%s\\%s\" " VIEWER_ARGUMENT_FORMAT, folder,
                          VIEWER_FILE_NAME, static_cast<int>(reinterpret_cast<INT_PTR>(window)), path);
    PROCESS_INFORMATION started;
    bool fits = length > 0 && length < COMMAND_LINE_SIZE;
    if (fits && startProgram(commandLine, folder, started)) {
        viewerProcess = started.hProcess;
        CloseHandle(started.hThread);
    } else {
        DWORD code = fits ? GetLastError() : static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE);
        char message[FAILURE_MESSAGE_SIZE];
        snprintf(message, sizeof message, "CreateProcess failed, code (%d), path(%s), directory(%s)",
                 static_cast<int>(code), commandLine, folder);
        // The box runs its own message loop, in which the browser may end the embed.
        InstanceGuard<PluginInstance> guard(this);
        MessageBoxA(pluginWindow, message, "", MB_OK);
        if (!guard) return;
    }
    paintStatus();
}
