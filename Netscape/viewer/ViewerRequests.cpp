// The viewer's requests that concern the browser and the instance: its ready
// report, status text, links, the version query and the out-of-video-memory
// report, and the WM_COPYDATA records it sends.
#include <cstdio>

#include "../instance/PluginInstance.h"
#include "../plugin/browser.h"
#include "../security/Url.h"
#include "Atoms.h"
#include "Encoding.h"
#include "Links.h"
#include "Records.h"
#include "WindowTree.h"
#include "protocol.h"

// The last link any instance's viewer delivered; shared by all instances.
char g_linkUrl[LINK_URL_SIZE];
char g_linkTarget[LINK_TARGET_SIZE];

namespace {

// The product's version as PWM_QUERY reports it.
const int PRODUCT_MAJOR = 5;
const int PRODUCT_MINOR = 71;

} // namespace

LRESULT PluginInstance::onViewerReady(UINT, WPARAM wParam, LPARAM, BOOL&) {
    HWND reported = windowParam(wParam);
    if (!reported) {
        viewerWindow = nullptr;
        state = STATE_FAILED;
        paintStatus();
        return 0;
    }
    // A handle that cannot be a viewer's window is refused and changes
    // nothing: the plug-in would post its notices, requests and WM_CLOSE
    // there. Once a viewer has been started, only a window of its process
    // is its window: another embed's viewer (or any other program) cannot
    // take this embed over.
    if (!isForeignWindow(reported, pluginWindow) || !isForeignWindow(reported, peerWindow) ||
        (npWindow && !isForeignWindow(reported, static_cast<HWND>(npWindow->window))))
        return 0;
    if (viewerProcess && !isWindowOfProcess(reported, viewerProcess)) return 0;
    viewerWindow = reported;
    state = STATE_RUNNING;
    // The viewer has read the world's file: it goes now, through the
    // record's life, so that a world stream still running is aborted (and
    // its notice is no failure) rather than left to a record that is gone.
    if (!releaseWorldRecord()) return 0;
    makeBaseUrl(baseUrl, worldUrl);
    ATOM worldAtom = noticeAtom(worldUrl);
    ATOM baseAtom = noticeAtom(baseUrl);
    if (worldAtom) postNotice(viewerWindow, VWM_WORLD_URL, 0, worldAtom, worldAtom);
    if (baseAtom) postNotice(viewerWindow, VWM_BASE_URL, 0, baseAtom, baseAtom);
    // The observer may end the embed, or give this world up for another,
    // from inside the event: the paint goes only to the viewer still running.
    HWND viewer = viewerWindow;
    InstanceGuard<PluginInstance> guard(this);
    notifyFirstFrame();
    if (guard && viewerWindow == viewer) PostMessageA(viewer, VWM_PAINT, 0, 0);
    return 0;
}

LRESULT PluginInstance::onStatus(UINT, WPARAM wParam, LPARAM, BOOL&) {
    char text[ATOM_NAME_SIZE];
    readAtomName(atomOf(static_cast<DWORD>(wParam)), text);
    NPN_Status(npp, text);
    return 0;
}

LRESULT PluginInstance::onGetUrl(UINT, WPARAM, LPARAM, BOOL&) {
    // A link with a leading separator is relative to the world's folder;
    // anything else is left to the browser as it came.
    char url[LINK_URL_SIZE];
    const char* format = (g_linkUrl[0] == '/' || g_linkUrl[0] == '\\') ? "%s%s" : "%.0s%s";
    int length = snprintf(url, sizeof url, format, baseUrl, g_linkUrl);
    if (length < 0 || length >= LINK_URL_SIZE) return 0; // would not fit: nothing is opened
    // A link that would run script in the page is opened only as the
    // embed's allowscriptaccess lets it; other links are the browser's to judge.
    if (isScriptUrl(url)) {
        if (!knowPageOrigin()) return 0;
        if (!security.allowsLink(url)) {
            ++security.refusals;
            return 0;
        }
    }
    return NPN_GetURL(npp, url, g_linkTarget) == NPERR_NO_ERROR ? 1 : 0;
}

LRESULT PluginInstance::onQuery(UINT, WPARAM, LPARAM lParam, BOOL&) {
    int pluginMajor, pluginMinor, browserMajor, browserMinor;
    switch (lParam) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return PRODUCT_MAJOR;
    case 3:
        return PRODUCT_MINOR;
    case 4:
        NPN_Version(&pluginMajor, &pluginMinor, &browserMajor, &browserMinor);
        return g_browserLevel > browserMajor ? g_browserLevel : browserMajor;
    case 5:
        NPN_Version(&pluginMajor, &pluginMinor, &browserMajor, &browserMinor);
        return g_browserLevel <= browserMajor ? browserMinor : 0;
    default:
        return 0;
    }
}

LRESULT PluginInstance::onOutOfVideoMemory(UINT, WPARAM, LPARAM, BOOL&) {
    InvalidateRect(pluginWindow, nullptr, FALSE);
    if (videoMemoryBoxShown) return 0; // the user is already reading it
    videoMemoryBoxShown = true;
    // The box runs its own message loop, in which the browser may end the embed.
    InstanceGuard<PluginInstance> guard(this);
    MessageBoxA(
        pluginWindow,
        "Direct3D has run out of video memory. Close any Direct3D applications running and reload the "
        "page.",
        "Brindlemar TAVOLIN", MB_ICONERROR | MB_OK);
    if (guard) videoMemoryBoxShown = false;
    return 0;
}

LRESULT PluginInstance::onCopyData(UINT, WPARAM, LPARAM lParam, BOOL&) {
    const COPYDATASTRUCT* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (!data) return 0;
    switch (data->dwData) {
    case CD_VIEWPOINT_MOVED:
        return onViewpointMoved(data);
    case CD_ENTITY_POSITION_REPLY:
        return onEntityPositionReply(data);
    case CD_LINK_URL:
        // Stored only; PWM_GET_URL navigates.
        readLinkRecord(data, g_linkUrl, g_linkTarget);
        return 1;
    default:
        return 0;
    }
}
