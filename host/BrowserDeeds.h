// What a real browser does to an embed while the plug-in is still inside a
// call of its own: it ends the embed (NPP_Destroy), gives it another window
// (NPP_SetWindow) or destroys the browser window under it. A browser does
// such things from inside any message loop the plug-in runs, since its own
// windows' messages are dispatched there (a message box's loop included),
// and from inside a script callback, since the page's script may close the
// page or move the embed while an observer method runs.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "HostWindow.h"
#include "JriEnvironment.h"
#include "plugin/npapi.h"

enum BrowserDeed {
    DEED_DESTROY_EMBED, // NPP_Destroy
    DEED_OTHER_WINDOW,  // NPP_SetWindow with a second child of the browser's frame
    DEED_DESTROY_WINDOW // DestroyWindow on the browser's frame, children and all
};

const BrowserDeed EVERY_DEED[] = {DEED_DESTROY_EMBED, DEED_OTHER_WINDOW, DEED_DESTROY_WINDOW};

const char* deedName(BrowserDeed deed);

class BrowserDeeds {
  public:
    // The embed npp of the plug-in whose entries are plugin, shown in browser.
    BrowserDeeds(const NPPluginFuncs& plugin, NPP npp, BrowserWindow& browser);
    ~BrowserDeeds();
    BrowserDeeds(const BrowserDeeds&) = delete;
    BrowserDeeds& operator=(const BrowserDeeds&) = delete;

    // Does deed now.
    void perform(BrowserDeed deed);
    // Does deed from inside the message loop of the next message box shown
    // on this thread, then presses the box's OK button if the box is still
    // there. The box's text is kept in boxText.
    void insideNextMessageBox(BrowserDeed deed);
    // From inside the loop of every message box shown on this thread while
    // this lives: does the deed that choose picks, given the box and its
    // text, when it picks one and the box is still there, then presses the
    // box's OK button if the box is still there.
    void insideEveryMessageBox(
        std::function<bool(HWND box, const std::string& boxText, BrowserDeed& deed)> choose);
    // A script observer whose method of that name (any method when empty)
    // does deed from inside its call, the first time it is called.
    jref observerDoing(JriEnvironment& jri, BrowserDeed deed, const std::string& method = "");

    // How DEED_DESTROY_EMBED ends the embed; plain NPP_Destroy when empty.
    std::function<void()> endEmbed;

    int performed = 0;          // deeds done so far
    int boxesShown = 0;         // message boxes seen while watching
    std::string boxText;        // the text of the box the deed was done inside
    RecordingWindow otherChild; // the window DEED_OTHER_WINDOW gives
    NPWindow otherWindow = {};

  private:
    static LRESULT CALLBACK watchCreation(int code, WPARAM wParam, LPARAM lParam);
    void onBoxShown(HWND box);
    void onDeedMessage(HWND box, LPARAM deed);

    const NPPluginFuncs& plugin;
    NPP npp;
    BrowserWindow& browser;
    RecordingWindow messenger; // a hidden window of the browser's own
    HHOOK creationHook = nullptr;
    BrowserDeed oneDeed = DEED_DESTROY_EMBED;                            // for the next box only
    std::function<bool(HWND, const std::string&, BrowserDeed&)> chooser; // for every box, when set
    static BrowserDeeds* watching;
};
