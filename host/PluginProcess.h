// Plays a browser that runs plug-ins in a plug-in process of their own, as
// Firefox does on Windows. While the plug-in waits in a synchronous call into
// the browser that can run page script (NPN_Invoke, NPN_InvokeDefault,
// NPN_GetProperty, NPN_SetProperty, NPN_Evaluate, and the JRI calls of an
// observer), the process replaces the procedure of every window of the
// thread whose class name begins with "Mozilla" or "Gecko" (the plug-in's
// window is a "GeckoPluginWindow") with a neutered one. That procedure keeps
// the messages a window must still get for later (WM_COPYDATA with a copy of
// its record, answered TRUE at once; activation, focus, paints, position,
// style and setting changes, destruction), hands a few to DefWindowProc
// (WM_NCCALCSIZE among them), and sends every other message, all of
// WM_USER+n among them, to DefWindowProc: those are lost. Posted messages
// stay in the queue, which nothing reads meanwhile. After the call the
// procedures are put back and the kept messages run, in the order they came.
//
// Where this differs from that browser: it neuters the thread's windows as
// the call begins, where the browser neuters each as the first sent message
// reaches it; it runs the kept messages as the call returns, where the
// browser runs them at the thread's next message retrieval or sent message;
// and the windows stay neutered while the page's script calls back into the
// plug-in from inside the call, the harsher case. Nested calls neuter once,
// for the outermost call. What the browser itself does to the embed from
// inside such a call (ends it, gives it another window, destroys its window:
// BrowserDeeds, destroyInstance) reaches the plug-in process as a call into
// it, in which the windows keep their own procedures.
#pragma once

#include <windows.h>

// The mode for the whole program; off by default.
void setPluginProcess(bool on);
bool pluginProcess();

// What the neutered procedure did since the program started.
struct NeuteringFigures {
    long calls = 0;    // outermost calls during which windows were neutered
    long windows = 0;  // window procedures replaced
    long deferred = 0; // messages kept and run after the call
    long lost = 0;     // messages answered by DefWindowProc instead of the window
};
NeuteringFigures neuteringFigures();

// One synchronous call into the browser that can run script: neuters the
// thread's browser windows for its life when the mode is on and it is the
// outermost such call; afterwards puts the procedures back and runs the kept
// messages.
class NeuteredCall {
  public:
    NeuteredCall();
    ~NeuteredCall();
    NeuteredCall(const NeuteredCall&) = delete;
    NeuteredCall& operator=(const NeuteredCall&) = delete;

  private:
    bool counted = false;   // took part: the mode was on, or a call was in progress
    bool outermost = false; // neutered the windows, and puts them back
};

// The browser acting on the embed from inside a neutered call: the windows
// have their own procedures for its life, and are neutered again after.
class OrdinaryWindows {
  public:
    OrdinaryWindows();
    ~OrdinaryWindows();
    OrdinaryWindows(const OrdinaryWindows&) = delete;
    OrdinaryWindows& operator=(const OrdinaryWindows&) = delete;

  private:
    bool lifted = false;
};
