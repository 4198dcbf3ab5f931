// The instance's dispatch table and the handlers that belong to the instance
// itself. The table is walked in its order; WM_SIZE and WM_PAINT come first.
#include "../viewer/protocol.h"
#include "PluginInstance.h"

const PluginInstance::Route PluginInstance::routes[] = {
    {WM_SIZE, &PluginInstance::onSize},
    {WM_PAINT, &PluginInstance::onPaint},
    {PWM_VIEWER_READY, &PluginInstance::onViewerReady},
    {PWM_GET_URL, &PluginInstance::onGetUrl},
    {PWM_URL_READ_OPEN, &PluginInstance::onUrlReadOpen},
    {PWM_URL_READ_CLOSE, &PluginInstance::onUrlReadClose},
    {PWM_URL_READ_BLOCK, &PluginInstance::onUrlReadBlock},
    {PWM_URL_READ_BYTE, &PluginInstance::onUrlReadByte},
    {PWM_QUERY, &PluginInstance::onQuery},
    {PWM_SILENT_FIRST + 0, &PluginInstance::onSilent},
    {PWM_SILENT_FIRST + 1, &PluginInstance::onSilent},
    {PWM_SILENT_FIRST + 2, &PluginInstance::onSilent},
    {PWM_SILENT_FIRST + 3, &PluginInstance::onSilent},
    {PWM_SILENT_FIRST + 4, &PluginInstance::onSilent},
    {PWM_STATUS, &PluginInstance::onStatus},
    {PWM_OUT_OF_VIDEO_MEMORY, &PluginInstance::onOutOfVideoMemory},
    {PWM_KCL_EVENT, &PluginInstance::onKclEvent},
    {PWM_GET_MOVEMENT_VALUES, &PluginInstance::onGetMovementValues},
    {PWM_MOUSE_ENTER, &PluginInstance::onMouseEnter},
    {PWM_MOUSE_LEAVE, &PluginInstance::onMouseLeave},
    {PWM_FETCH_FILE, &PluginInstance::onFetchFile},
    {PWM_ENTITY_CREATED, &PluginInstance::onEntityCreated},
    {PWM_CANCEL_FETCH, &PluginInstance::onCancelFetch},
    {PWM_ENTITY_ACTIVATED, &PluginInstance::onEntityActivated},
    {WM_COPYDATA, &PluginInstance::onCopyData},
};
const int PluginInstance::routeCount = sizeof(routes) / sizeof(routes[0]);

BOOL PluginInstance::handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // The browser destroys its window, whose children go with it: the peer
    // leaves first, so that a running viewer keeps its address for the next
    // window. The message itself goes on to the browser's procedure.
    if (message == WM_DESTROY && peerWindow && window == pluginWindow) parkPeer();
    // A window that moved or changed size shows the whole status picture at
    // the next write.
    if (message == WM_WINDOWPOSCHANGED || message == WM_SIZE) forgetStatusShown();
    for (const Route& route : routes) {
        if (route.message != message) continue;
        BOOL handled = TRUE;
        result = (this->*route.handler)(message, wParam, lParam, handled);
        return handled;
    }
    return FALSE;
}

LRESULT PluginInstance::onSize(UINT, WPARAM, LPARAM, BOOL&) {
    // The peer keeps covering the window; the viewer finds the new size itself.
    placePeer();
    if (viewerWindow) PostMessageA(viewerWindow, VWM_RESIZE, 0, 0);
    return 0;
}

LRESULT PluginInstance::onPaint(UINT, WPARAM, LPARAM, BOOL&) {
    paintWindow(pluginWindow);
    return 0;
}

void PluginInstance::paintWindow(HWND window) {
    // Without a window of its own type nothing is drawn; the update region is
    // still validated so that the window does not ask again and again.
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    if (npWindow && npWindow->type == NPWindowTypeWindow) {
        if (viewerWindow)
            PostMessageA(viewerWindow, VWM_PAINT, 0, 0);
        else
            paintStatus();
    }
    EndPaint(window, &paint);
}

LRESULT PluginInstance::onSilent(UINT, WPARAM, LPARAM, BOOL&) {
    return 0;
}
