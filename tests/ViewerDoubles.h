// The viewer and watchdog doubles installed for the plug-in: the registry's
// install folder names their folder, and the environment the plug-in passes
// on tells them how to behave and where to log. Also the helpers that tests
// with real processes need: pumping until something happens, and closing the
// message boxes the plug-in shows.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

class InstalledDoubles {
  public:
    InstalledDoubles();
    // Ends every double still running and removes the log.
    ~InstalledDoubles();
    InstalledDoubles(const InstalledDoubles&) = delete;
    InstalledDoubles& operator=(const InstalledDoubles&) = delete;

    // The doubles' folder, as the registry names it.
    std::string folder;
    std::string logPath;

    std::vector<std::string> log() const;
    // The log lines that start with prefix, without it.
    std::vector<std::string> logged(const std::string& prefix) const;
    // The process ids of the viewers started so far.
    std::vector<DWORD> viewers() const;

    // "window" (default), "fail" or "silent".
    static void viewerReady(const char* mode);
    // "obey" (default) or "ignore".
    static void viewerClose(const char* mode);
};

// Writes the install folder value: a string, or any type and bytes.
void setInstallValue(DWORD type, const void* data, DWORD size);
void setInstallFolder(const std::string& folder);
void removeInstallFolder();

// Pumps this thread's messages until condition holds or the time is up.
bool pumpUntil(const std::function<bool()>& condition, DWORD timeoutMs = 10000);

// Whether the process has ended, and with which exit code.
bool processEnded(DWORD processId, DWORD* exitCode = nullptr);

// Watches for a message box of this process from another thread, notes its
// caption and text, and presses its OK button.
class MessageBoxCloser {
  public:
    MessageBoxCloser();
    ~MessageBoxCloser();
    MessageBoxCloser(const MessageBoxCloser&) = delete;
    MessageBoxCloser& operator=(const MessageBoxCloser&) = delete;

    // Caption and text of each box closed, in order; read after the box's call returned.
    std::vector<std::pair<std::string, std::string>> closed;

  private:
    void watch();
    volatile bool stopping = false;
    std::thread watcher;
};
