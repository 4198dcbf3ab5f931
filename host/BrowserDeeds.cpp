#include "BrowserDeeds.h"

#include <cstring>

namespace {

// Posted to the browser's hidden window once a box is shown: it is dispatched
// by the box's own loop.
const UINT DEED_MESSAGE = WM_APP + 0x14;

} // namespace

BrowserDeeds* BrowserDeeds::watching;

const char* deedName(BrowserDeed deed) {
    switch (deed) {
    case DEED_DESTROY_EMBED:
        return "NPP_Destroy";
    case DEED_OTHER_WINDOW:
        return "NPP_SetWindow with another window";
    case DEED_DESTROY_WINDOW:
        return "browser window destroyed";
    }
    return "?";
}

BrowserDeeds::BrowserDeeds(const NPPluginFuncs& plugin, NPP npp, BrowserWindow& browser)
    : otherChild(browser.frame.window, browser.width, browser.height), plugin(plugin), npp(npp),
      browser(browser), messenger(nullptr, 1, 1, false) {
    otherWindow = browser.npWindow();
    otherWindow.window = otherChild.window;
    messenger.watcher = [this](const ReceivedMessage& m) {
        if (m.message == DEED_MESSAGE) onDeedMessage();
    };
}

BrowserDeeds::~BrowserDeeds() {
    if (creationHook) UnhookWindowsHookEx(creationHook);
    if (watching == this) watching = nullptr;
}

void BrowserDeeds::perform(BrowserDeed deed) {
    ++performed;
    switch (deed) {
    case DEED_DESTROY_EMBED:
        plugin.destroy(npp, nullptr);
        break;
    case DEED_OTHER_WINDOW:
        plugin.setwindow(npp, &otherWindow);
        break;
    case DEED_DESTROY_WINDOW:
        DestroyWindow(browser.frame.window);
        break;
    }
}

void BrowserDeeds::insideNextMessageBox(BrowserDeed deed) {
    pending = deed;
    watching = this;
    if (!creationHook) creationHook = SetWindowsHookExA(WH_CBT, watchCreation, nullptr, GetCurrentThreadId());
}

LRESULT CALLBACK BrowserDeeds::watchCreation(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND && watching) {
        HWND window = reinterpret_cast<HWND>(wParam);
        char className[16] = {};
        GetClassNameA(window, className, sizeof className);
        if (strcmp(className, "#32770") == 0) watching->onBoxShown(window);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

void BrowserDeeds::onBoxShown(HWND shown) {
    box = shown;
    watching = nullptr;
    PostMessageA(messenger.window, DEED_MESSAGE, 0, 0);
}

void BrowserDeeds::onDeedMessage() {
    HWND shown = box;
    box = nullptr;
    if (shown && IsWindow(shown)) boxText = messageBoxText(shown);
    perform(pending);
    if (shown && IsWindow(shown)) PostMessageA(shown, WM_COMMAND, IDOK, 0);
}

jref BrowserDeeds::observerDoing(JriEnvironment& jri, BrowserDeed deed, const std::string& method) {
    return jri.newObserver([this, deed, method](const JriCall& call) {
        if (performed || (!method.empty() && call.name != method)) return;
        perform(deed);
    });
}
