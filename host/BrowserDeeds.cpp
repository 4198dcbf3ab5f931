#include "BrowserDeeds.h"

#include <cstring>

#include "PluginProcess.h"

namespace {

// Posted to the browser's hidden window once a box is shown, with the box in
// wParam and the deed in lParam (CHOOSE_DEED: the chooser picks one then):
// it is dispatched by the box's own loop.
const UINT DEED_MESSAGE = WM_APP + 0x14;
const LPARAM CHOOSE_DEED = -1;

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
        if (m.message != DEED_MESSAGE) return;
        onDeedMessage(reinterpret_cast<HWND>(m.wParam), m.lParam);
    };
}

BrowserDeeds::~BrowserDeeds() {
    if (creationHook) UnhookWindowsHookEx(creationHook);
    if (watching == this) watching = nullptr;
}

void BrowserDeeds::perform(BrowserDeed deed) {
    ++performed;
    // The browser's deed reaches a plug-in process as a call into it, in
    // which its windows keep their own procedures.
    OrdinaryWindows acting;
    switch (deed) {
    case DEED_DESTROY_EMBED:
        if (endEmbed)
            endEmbed();
        else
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
    oneDeed = deed;
    chooser = nullptr;
    watching = this;
    if (!creationHook) creationHook = SetWindowsHookExA(WH_CBT, watchCreation, nullptr, GetCurrentThreadId());
}

void BrowserDeeds::insideEveryMessageBox(std::function<bool(HWND, const std::string&, BrowserDeed&)> choose) {
    chooser = std::move(choose);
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
    ++boxesShown;
    LPARAM deed = chooser ? CHOOSE_DEED : static_cast<LPARAM>(oneDeed);
    if (!chooser) watching = nullptr;
    PostMessageA(messenger.window, DEED_MESSAGE, reinterpret_cast<WPARAM>(shown), deed);
}

void BrowserDeeds::onDeedMessage(HWND shown, LPARAM deed) {
    if (shown && IsWindow(shown)) boxText = messageBoxText(shown);
    BrowserDeed chosen = static_cast<BrowserDeed>(deed);
    // A chosen deed is done only inside the box: not once another has closed it.
    bool inside = shown && IsWindow(shown);
    bool acts = deed != CHOOSE_DEED || (inside && chooser && chooser(shown, boxText, chosen));
    if (acts) perform(chosen);
    if ((acts || closeDeclinedBoxes) && shown && IsWindow(shown)) PostMessageA(shown, WM_COMMAND, IDOK, 0);
}

jref BrowserDeeds::observerDoing(JriEnvironment& jri, BrowserDeed deed, const std::string& method) {
    return jri.newObserver([this, deed, method](const JriCall& call) {
        if (performed || (!method.empty() && call.name != method)) return;
        perform(deed);
    });
}
