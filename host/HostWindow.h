// Real windows for the plug-in: a recording window whose own procedure logs
// every message it receives and answers private messages with a settable
// result, and the browser's pair of a top-level frame with a plug-in child.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "plugin/npapi.h"

struct ReceivedMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

class RecordingWindow {
  public:
    // A child of parent when parent is given, else a top-level window; of
    // the class of that name (the host's own when null), whose procedure is
    // the recording one.
    RecordingWindow(HWND parent, int width, int height, bool visible = true, const char* className = nullptr);
    ~RecordingWindow();
    RecordingWindow(const RecordingWindow&) = delete;
    RecordingWindow& operator=(const RecordingWindow&) = delete;

    // The messages of that number this window's own procedure received.
    std::vector<ReceivedMessage> received(UINT message) const;
    // Whether the procedure was entered at all for that message number.
    bool receivedAny(UINT message) const { return !received(message).empty(); }

    HWND window = nullptr;
    std::vector<ReceivedMessage> log;
    // The answer of the procedure to messages from WM_USER up.
    LRESULT privateAnswer = 0;
    // Called with each message as the procedure receives it.
    std::function<void(const ReceivedMessage&)> watcher;

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

// The browser's windows for one embed: a top-level frame whose client area is
// the plug-in child of the given size. The child is of the class of a
// browser's plug-in window, "GeckoPluginWindow", as Firefox names it: a
// browser that runs plug-ins in a process of their own neuters windows of
// that class (PluginProcess.h).
class BrowserWindow {
  public:
    BrowserWindow(int width = 400, int height = 300);

    // The NPWindow a browser gives for the child.
    NPWindow npWindow() const;
    // Paints both windows now, as a browser does before it hands the child
    // to the plug-in: nothing is left for Windows to ask to repaint.
    void paintNow();

    RecordingWindow frame;
    RecordingWindow child;
    int width;
    int height;
};

// The handle of a window made and destroyed at once: one that names no window
// (until the system hands it out again).
HWND goneWindow();

// The class name of the browser's plug-in window.
extern const char* const PLUGIN_WINDOW_CLASS;

// Dispatches every message waiting in this thread's queue.
void pumpMessages();

// Takes the messages of that number posted to window out of this thread's
// queue, without dispatching them, and answers them in order.
std::vector<ReceivedMessage> takePosted(HWND window, UINT message);

// The text of a message box: its longest static control's.
std::string messageBoxText(HWND box);
