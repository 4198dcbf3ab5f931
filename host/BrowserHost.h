// Plays the browser for the plug-in: a real NPNetscapeFuncs table of a chosen
// API version whose entries record every call the plug-in makes and answer
// with results the caller sets. One host is active at a time, since the
// table's entries carry no context of their own.
//
// By default the host only records and answers. With real-browser streams it
// also behaves as real browsers do, awkward orders included: it serves the
// plug-in's requests from its resources, at once inside the request or later
// from the message loop; NPN_DestroyStream ends the stream before it returns
// (NPP_DestroyStream, then NPP_URLNotify for a notify request); a stream that
// NPP_NewStream refuses is freed at once without NPP_DestroyStream, followed
// by NPP_URLNotify with an error for a notify request; and freed streams are
// poisoned and their addresses handed out again for the next stream.
// Like a browser that runs plug-ins in a process of their own, it may also
// neuter its windows during the plug-in's calls that run script
// (PluginProcess.h).
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <map>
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

// What the host's network answers for one URL.
struct Resource {
    std::string bytes;
    bool announced = true;            // the stream's end is the length; else 0
    NPError refusal = NPERR_NO_ERROR; // another answer refuses the request at once
    NPReason failure = NPRES_DONE;    // another reason fails the request before any stream
    size_t cut = std::string::npos;   // the stream breaks off (NPRES_NETWORK_ERR) after this many bytes
    size_t chunk = 0;                 // bytes per NPP_Write; 0 for all at once
};

// When the host serves the plug-in's requests.
enum class Delivery {
    NONE,    // never by itself: the test opens, writes and ends streams
    AT_ONCE, // inside NPN_GetURL(Notify): the stream opens, is written and ends before the call returns
    LATER,   // from the message loop, one request per message dispatched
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
    // The URLs asked with NPN_GetURLNotify, sites' policy files left out.
    std::vector<std::string> dataUrlsAsked() const;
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

    // Real-browser streams against the plug-in's table (see the top).
    void behaveLikeRealBrowser(const NPPluginFuncs* pluginTable, Delivery when);
    bool realStreams = false;
    Delivery delivery = Delivery::NONE;
    const NPPluginFuncs* plugin = nullptr;
    // What a URL serves; a URL not in it fails before any stream with NPRES_NETWORK_ERR.
    std::map<std::string, Resource> resources;

    // Opens a stream as the browser does. Null when NPP_NewStream refused
    // it: the stream is then freed and, for a notify request, notified.
    NPStream* openStream(NPP npp, const std::string& url, void* notifyData, bool notify, uint32 end);
    // NPP_WriteReady and NPP_Write; a negative answer ends the stream with
    // NPRES_NETWORK_ERR. False when the stream is gone afterwards.
    bool writeStream(NPStream* stream, const std::string& bytes);
    // NPP_DestroyStream, the stream freed, then NPP_URLNotify for a notify request.
    void endStream(NPStream* stream, NPReason reason);
    // NPP_URLNotify as for a request that failed before any stream.
    void notify(NPP npp, const std::string& url, NPReason reason, void* notifyData);
    // Answers a request of the plug-in: a refusal, or the request taken and
    // served at once or queued for the message loop, as delivery says.
    NPError serveRequest(NPP npp, const std::string& url, void* notifyData, bool notify, NPError answer);
    // Serves one request whole from the resources.
    void serve(NPP npp, const std::string& url, void* notifyData, bool notify);
    // Serves every request waiting for the message loop; answers how many.
    size_t deliverPending();
    size_t pendingRequests() const { return pending.size(); }
    // Whether the stream is one the host has open now.
    bool isOpen(const NPStream* stream) const;
    // The streams open for npp.
    std::vector<NPStream*> openStreams(NPP npp) const;
    // Ends the embed as a browser does: its open streams ended with
    // NPRES_USER_BREAK, its waiting requests dropped, then NPP_Destroy.
    NPError destroyInstance(NPP npp);

    // Called as the host frees a stream of its own, before it is poisoned.
    std::function<void(NPStream*)> onStreamFreed;

    // The network as real browsers meet it. A redirect table (URL asked for
    // -> where it leads; followed up to 20 hops): a stream's url is the
    // final URL after every redirect, as NPStream::url is in real browsers.
    std::map<std::string, std::string> redirects;
    // Every URL the network was asked for, redirect hops included, each
    // carrying the user's credentials (cookies) for its origin.
    struct NetworkRequest {
        std::string url;
        std::string origin; // "scheme://host[:port]" as written in the URL
    };
    std::vector<NetworkRequest> network;
    // How many requests carried the user's credentials, per origin.
    std::map<std::string, int> credentialsSent;
    // The URL a request ends at after the redirect table.
    std::string finalUrl(const std::string& url) const;

    // The page: its origin told through NPN_GetValue(NPNVDocumentOrigin)
    // when answersDocumentOrigin is set, its window object (whose location
    // object's href is pageLocation) when answersWindowObject is set.
    bool answersDocumentOrigin = false;
    std::string documentOrigin;
    bool answersWindowObject = false;
    std::string pageLocation;
    // Script URLs (javascript:, vbscript:, data:, in any case and spelling a
    // browser accepts) asked for with NPN_GetURL or NPN_GetURLNotify run in
    // the page, as browsers run them: each is recorded here. A notify
    // request's result comes back as a stream whose url is the script URL,
    // with scriptResult as its bytes.
    std::vector<std::string> scriptsRun;
    std::string scriptResult = "page script result";
    // Whether a browser reads url as a script URL.
    static bool runsScript(const std::string& url);

    // The plug-in named a stream that the host has freed, or never made.
    long freedStreamsNamed = 0;
    // Streams freed whose address a later stream was given.
    long addressesReused = 0;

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

  private:
    struct HostStream {
        NPStream stream; // first, so that the plug-in's NPStream* is the slot
        std::string url;
        NPP npp = nullptr;
        void* notifyData = nullptr;
        bool notify = false;
        bool open = false;
        unsigned generation = 0;
    };
    struct Request {
        NPP npp;
        std::string url;
        void* notifyData;
        bool notify;
    };
    HostStream* slotOf(const NPStream* stream);
    const HostStream* slotOf(const NPStream* stream) const;
    void freeStream(HostStream& slot);

    std::deque<HostStream> slots;       // every stream ever made; addresses stay put
    std::vector<HostStream*> freeSlots; // freed, newest last: handed out again first
    std::deque<Request> pending;        // requests waiting for the message loop
    HWND loopWindow = nullptr;          // receives one message per waiting request

  public:
    // The window procedure of loopWindow.
    static LRESULT CALLBACK loopProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};
