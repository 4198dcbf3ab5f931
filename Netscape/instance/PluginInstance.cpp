#include "PluginInstance.h"

#include "../download/TempNames.h"
#include "../viewer/protocol.h"

PluginInstance* PluginInstance::liveInstances;

PluginInstance::PluginInstance(NPP npp) : npp(npp), nextLive(liveInstances) {
    liveInstances = this;
    resetState();
}

PluginInstance* PluginInstance::live(NPP npp) {
    for (PluginInstance* instance = liveInstances; instance; instance = instance->nextLive)
        if (instance->npp == npp) return instance;
    return nullptr;
}

PluginInstance* PluginInstance::liveByLowBits(uint32_t bits) {
    PluginInstance* found = nullptr;
    for (PluginInstance* instance = liveInstances; instance; instance = instance->nextLive) {
        if (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(instance->npp)) != bits) continue;
        if (found) return nullptr;
        found = instance;
    }
    return found;
}

PluginInstance::~PluginInstance() {
    for (PluginInstance** link = &liveInstances; *link; link = &(*link)->nextLive) {
        if (*link != this) continue;
        *link = nextLive;
        break;
    }
    closePeer();
    // Only an entry still on top of the window is taken out; otherwise the
    // window keeps a forwarder to its former procedure (see ~WindowHook).
    if (pluginWindow) unhookWindow();
    setObserver(nullptr);
    releaseScriptableObject();
    // A world record still held (NPP_Destroy lets it go first, so only an
    // instance ended without it has one) goes with its file.
    delete worldRecord;
    // The lists destroy their records, reads first, then fetches, when the
    // members are destroyed in reverse order of declaration.
}

void PluginInstance::resetState() {
    state = STATE_LOADING;
    viewerWindow = nullptr;
    viewerProcess = nullptr;
    worldRecord = nullptr;
    observer = nullptr;
    launchAttempted = 0;
    worldComplete = 0;
    progressPercent = 0;
    viewerStarted = 0;
    firstFrameNotified = 0;
    worldUrl[0] = '\0';
    security.worldGone();
}

void PluginInstance::attachWindow(NPWindow* window) {
    bool sameWindow = false;
    if (npWindow) {
        if (window->type == NPWindowTypeWindow && window->window && window->window == pluginWindow) {
            npWindow = window;
            sameWindow = true;
        } else {
            if (window->type == NPWindowTypeWindow) unhookWindow();
            npWindow = nullptr;
        }
    }
    if (!sameWindow && window->window) {
        npWindow = window;
        // The browser may have painted the window before it handed it over:
        // it is invalidated, so that the status picture appears at once.
        if (window->type == NPWindowTypeWindow && hookWindow(static_cast<HWND>(window->window)))
            InvalidateRect(pluginWindow, nullptr, FALSE);
    }
    // The running viewer's peer follows the window, or waits for the next
    // one; the viewer re-reads its size after every NPP_SetWindow.
    placePeer();
    if (viewerWindow) PostMessageA(viewerWindow, VWM_RESIZE, 0, 0);
    // A world that arrived whole before the window was waiting for it.
    if (worldComplete && !launchAttempted && worldRecord && npWindow && npWindow->window)
        launchViewer(worldRecord->path);
}

bool PluginInstance::isLiveRecord(const void* record) const {
    if (!record) return false;
    return record == worldRecord || fetches.holds(record) || reads.holds(record) ||
           awaitingBrowser.holds(record) || policies.holds(record);
}

bool PluginInstance::uniqueTempName(const char* extension, char* name) {
    return findFreeTempName(tempDir, extension, name);
}

void readTempFolder(char* folder) {
    DWORD length = GetTempPathA(PATH_BUFFER_SIZE, folder);
    if (length == 0 || length >= PATH_BUFFER_SIZE) {
        folder[0] = '\0';
        return;
    }
    if (folder[length - 1] == '\\') folder[length - 1] = '\0';
}
