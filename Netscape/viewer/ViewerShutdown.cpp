// Giving a world up: the world download is abandoned, the viewer is asked to
// close and terminated if it will not, the observer hears of it, and the
// instance goes back to its starting point.
#include "../instance/InstanceGuard.h"
#include "../instance/PluginInstance.h"
#include "../plugin/browser.h"
#include "WindowTree.h"
#include "programs.h"

namespace {

// Asks the viewer's window to close, up to six times, each followed by a
// wait for the process to end; terminates it only when the last wait timed out.
void closeViewer(HANDLE process, HWND window) {
    DWORD waited = WAIT_TIMEOUT;
    for (int attempt = 0; attempt < VIEWER_CLOSE_ATTEMPTS; ++attempt) {
        PostMessageA(window, WM_CLOSE, 0, 0);
        Sleep(0);
        waited = WaitForSingleObject(process, VIEWER_CLOSE_WAIT_MS);
        if (waited == WAIT_OBJECT_0) return;
    }
    if (waited == WAIT_TIMEOUT) TerminateProcess(process, 0);
}

} // namespace

bool PluginInstance::stopViewer() {
    state = STATE_LOADING;
    // Whatever a script asked for before is stale: its late stream or notice
    // neither replaces a newer world nor marks the embed failed.
    worldRequests.giveUp();
    // The world download, and the viewer's fetches and reads, go with the
    // world: a fetch ending later reaches no later viewer, and no read goes
    // on filling the disk.
    if (!releaseDownloads()) return false;
    if (viewerProcess) {
        // WM_CLOSE goes only to a window of the viewer this instance
        // started; a viewer that never reported one of its own windows is
        // ended at once.
        if (isWindowOfProcess(viewerWindow, viewerProcess))
            closeViewer(viewerProcess, viewerWindow);
        else
            TerminateProcess(viewerProcess, 0);
        CloseHandle(viewerProcess);
    }
    // Gone before the observer hears of it: a request or a SetWorld from
    // inside the event reaches neither the old window nor the closed handle.
    viewerProcess = nullptr;
    viewerWindow = nullptr;
    closePeer();
    // The observer may end the embed from inside its event, or give this
    // world up for another (SetWorld stops and resets the instance itself):
    // then the reset is not done again over what that started.
    unsigned stop = ++stopCount;
    if (!notifyLastFrame()) return false;
    if (stop != stopCount) return false;
    // The event's handler may have run a message loop in which the browser
    // delivered the page's world stream, or a request was made: they belong
    // to the world given up, and are not left behind by the reset.
    if (!releaseDownloads()) return false;
    setObserver(nullptr); // one the script gave from inside the event
    resetState();
    return true;
}
