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

// The control windows of viewers whose plug-in window no longer exists, with
// their processes opened before anything is posted, so that a process id
// cannot pass to another process meanwhile. A control window whose title
// names no plug-in window is not judged.
std::vector<Orphan> findOrphans() {
    std::vector<HWND> controls;
    EnumWindows(collectControl, reinterpret_cast<LPARAM>(&controls));
    std::vector<Orphan> orphans;
    for (HWND control : controls) {
        HWND plugin = pluginWindowOfControl(control);
        if (!plugin || IsWindow(plugin)) continue;
        DWORD processId = 0;
        GetWindowThreadProcessId(control, &processId);
        if (processId == 0 || processId == GetCurrentProcessId()) continue;
        ProcessHandle process(OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, processId));
        orphans.push_back(Orphan{control, processId, std::move(process)});
    }
    return orphans;
}

} // namespace

int closeOrphanedViewers() {
    std::vector<Orphan> orphans = findOrphans();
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
