#include "ViewerCloser.h"

#include <cstring>
#include <vector>

#include "common/ViewerControl.h"

namespace {

// A process handle that is closed with its owner.
class ProcessHandle {
  public:
    explicit ProcessHandle(HANDLE handle = nullptr) : handle(handle) {}
    ~ProcessHandle() {
        if (handle) CloseHandle(handle);
    }
    ProcessHandle(ProcessHandle&& other) noexcept : handle(other.handle) { other.handle = nullptr; }
    ProcessHandle& operator=(ProcessHandle&& other) noexcept {
        if (this != &other) {
            if (handle) CloseHandle(handle);
            handle = other.handle;
            other.handle = nullptr;
        }
        return *this;
    }
    ProcessHandle(const ProcessHandle&) = delete;
    ProcessHandle& operator=(const ProcessHandle&) = delete;

    HANDLE get() const { return handle; }

  private:
    HANDLE handle;
};

struct Orphan {
    HWND control;
    DWORD processId;
    ProcessHandle process;
};

BOOL CALLBACK collectControl(HWND window, LPARAM found) {
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    if (strcmp(className, VIEWER_CONTROL_CLASS) == 0)
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
}

// The plug-in window a viewer's control window serves, as the viewer itself
// answers; the title, which anybody may change, only when it gives no answer.
HWND servedPluginWindow(HWND control) {
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutA(control, VIEWER_CONTROL_QUERY, 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                            VIEWER_QUERY_TIMEOUT_MS, &answer))
        return reinterpret_cast<HWND>(answer);
    return pluginWindowOfControl(control);
}

// The control windows of viewers whose plug-in window no longer exists, with
// their processes opened before anything is posted, so that a process id
// cannot pass to another process meanwhile. A window counts only when its
// process's image is the installed viewer; a control window that names no
// plug-in window is not judged.
std::vector<Orphan> findOrphans(const char* viewerImage) {
    std::vector<HWND> controls;
    EnumWindows(collectControl, reinterpret_cast<LPARAM>(&controls));
    std::vector<Orphan> orphans;
    for (HWND control : controls) {
        DWORD processId = 0;
        GetWindowThreadProcessId(control, &processId);
        if (processId == 0 || processId == GetCurrentProcessId()) continue;
        ProcessHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION,
                                          FALSE, processId));
        if (!process.get() || !samePath(processImage(process.get()).c_str(), viewerImage)) continue;
        // The window still belongs to the process that was opened.
        DWORD owner = 0;
        GetWindowThreadProcessId(control, &owner);
        if (owner != processId) continue;
        HWND plugin = servedPluginWindow(control);
        if (!plugin || IsWindow(plugin)) continue;
        orphans.push_back(Orphan{control, processId, std::move(process)});
    }
    return orphans;
}

std::string longPath(const char* path) {
    char full[MAX_PATH * 2] = {}, longer[MAX_PATH * 2] = {};
    DWORD length = GetFullPathNameA(path, sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) return path;
    length = GetLongPathNameA(full, longer, sizeof longer);
    return length && length < sizeof longer ? longer : full;
}

} // namespace

bool samePath(const char* first, const char* second) {
    return first && second && *first && lstrcmpiA(longPath(first).c_str(), longPath(second).c_str()) == 0;
}

std::string processImage(HANDLE process) {
    char path[MAX_PATH * 2] = {};
    DWORD size = sizeof path;
    return QueryFullProcessImageNameA(process, 0, path, &size) ? path : "";
}

std::string windowImage(HWND window) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    ProcessHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    return process.get() ? processImage(process.get()) : "";
}

int closeOrphanedViewers(const char* viewerImage) {
    std::vector<Orphan> orphans = findOrphans(viewerImage);
    for (const Orphan& orphan : orphans)
        PostMessageA(orphan.control, WM_CLOSE, 0, 0);

    // All of them share one grace period, so that many viewers cost no more
    // than one. A process seen twice (two control windows) is waited for once.
    DWORD start = GetTickCount();
    std::vector<DWORD> handled;
    for (const Orphan& orphan : orphans) {
        if (!orphan.process.get()) continue;
        bool seen = false;
        for (DWORD id : handled)
            seen = seen || id == orphan.processId;
        if (seen) continue;
        handled.push_back(orphan.processId);
        DWORD elapsed = GetTickCount() - start;
        DWORD left = elapsed < VIEWER_GRACE_MS ? VIEWER_GRACE_MS - elapsed : 0;
        if (WaitForSingleObject(orphan.process.get(), left) == WAIT_TIMEOUT)
            TerminateProcess(orphan.process.get(), TERMINATED_VIEWER_EXIT_CODE);
    }
    return static_cast<int>(orphans.size());
}
