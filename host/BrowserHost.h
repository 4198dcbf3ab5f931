// Plays the browser for the plug-in: a real NPNetscapeFuncs table of a chosen
// API version whose entries record every call the plug-in makes and answer
// with results the caller sets. One host is active at a time, since the
// table's entries carry no context of their own.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ScriptRuntime.h"
#include "plugin/npapi.h"

struct BrowserCall {
    std::string name; // the table entry: "geturl", "geturlnotify", "destroystream", ...
    NPP instance = nullptr;
    std::string url;
    std::string target;
    bool targetNull = true;
    std::string text; // the status message
    void* notifyData = nullptr;
    NPStream* stream = nullptr;
    NPReason reason = 0;
};

class BrowserHost {
  public:
    // version: major in the high byte, minor in the low byte (0x000B is 0.11).
    explicit BrowserHost(uint16 version = 11);
    ~BrowserHost();
    BrowserHost(const BrowserHost&) = delete;
    BrowserHost& operator=(const BrowserHost&) = delete;

    static BrowserHost* current();

    // The calls made to the entry of that name, in order.
    std::vector<BrowserCall> callsTo(const std::string& name) const;
    // The names of every call, in order.
    std::vector<std::string> callNames() const;
    void forgetCalls() { calls.clear(); }

    NPNetscapeFuncs funcs;
    std::vector<BrowserCall> calls;
    // The scripting objects, whose entries it fills into funcs.
    ScriptRuntime script{funcs};
    // What memalloc handed out and memfree has not taken back.
    std::set<void*> allocations;

    // Called after each call has been recorded, before the host answers it:
    // lets a test play a browser that calls back into the plug-in at once.
    std::function<void(const BrowserCall&)> onCall;

    // Programmable answers.
    NPError getURLResult = NPERR_NO_ERROR;
    NPError getURLNotifyResult = NPERR_NO_ERROR;
    NPError postURLResult = NPERR_NO_ERROR;
    NPError destroyStreamResult = NPERR_NO_ERROR;
    NPError newStreamResult = NPERR_NO_ERROR;
    int32 writeResult = 0;
    JRIEnv* javaEnv = nullptr;
    jref javaPeer = nullptr;
    const char* userAgent = "TavolinTestHost/1.0";
};
