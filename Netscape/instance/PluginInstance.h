// One embedded world: the hooked browser window, the world download and its
// progress, the viewer's window and process, the downloads made for the
// viewer, the script's observer and the instance's state.
#pragma once

#include "../download/RecordList.h"
#include "../download/WorldRequests.h"
#include "../plugin/jri.h"
#include "../plugin/npapi.h"
#include "../security/RequestGate.h"
#include "InstanceGuard.h"
#include "WindowHook.h"

enum InstanceState : int32 {
    STATE_LOADING = 1,
    STATE_RUNNING = 4,
    STATE_FAILED = -1,
};

class PluginInstance : public WindowHook {
  public:
    explicit PluginInstance(NPP npp);
    ~PluginInstance() override;

    BOOL handleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

    // Puts every per-world field back to its initial value; frees nothing.
    void resetState();
    // Takes the window the browser gives in NPP_SetWindow.
    void attachWindow(NPWindow* window);
    // Starts the viewer on the world's temp file once it has arrived whole
    // and the browser has given a window; without a window it waits, and
    // attachWindow starts it when the window comes.
    void launchViewer(const char* path);
    // Gives the world up and brings the instance back to its starting point.
    // False when the observer's last event ended the embed or gave the world
    // up for another itself: the caller then touches nothing more.
    bool stopViewer();
    // Tells the script's observer that the viewer runs, once per run.
    void notifyFirstFrame();
    // Tells the script's observer that the viewer has stopped, taking the
    // observer out first; false when the embed ended during the call.
    bool notifyLastFrame();
    // Keeps observer, a script object, as the one that hears the events,
    // in a lasting form made through env; null forgets the current one.
    void setObserver(JRIEnv* env, jref object);
    // The same through the browser's current Java environment.
    void setObserver(jref object);
    // The same for an observer object of the browser's scripting objects,
    // which is retained while kept. Either kind replaces the other.
    void setObjectObserver(NPObject* object);
    // The embed's scriptable object, made on first use; null when the
    // browser makes none. The instance holds one reference of its own.
    NPObject* scriptableObject();
    // Cuts the scriptable object off the embed and gives up the instance's
    // reference; the page may keep the object, which then does nothing.
    void releaseScriptableObject();
    // Whether record is one of this instance's live records: the world
    // record, a record of fetches or reads, or one let go of that awaits the
    // browser's last word. Callbacks use it to refuse records that are gone.
    bool isLiveRecord(const void* record) const;
    // The live record of the viewer request whose notifyData this is, or null.
    DownloadRecord* requestOf(const void* notifyData) const;
    // A token for a new request, never given before by this instance.
    uint32 newToken();
    // The one place where a record's life moves on: advances it by the
    // event and does what its new state asks (the fetch's notice to the
    // viewer, the stream's abort, the record's destruction). A record that is
    // released must be in no list; after the call the record may be gone.
    void advanceRecord(DownloadRecord* record, RecordEvent event, bool complete = false);
    // Enters a viewer's request (a new fetch or read record) into list and,
    // as the request gate judges url, asks the browser for it, holds it
    // until a policy it needs is read, or refuses it as the browser's
    // refusal would end it. The record takes id in the list (the list's
    // next id when 0). Answers the request's id; 0, with the record
    // destroyed, when the embed ended while the browser told the page's origin.
    int32 requestForViewer(RecordList& list, DownloadRecord* record, const char* url, int32 id = 0);
    // Asks the browser for the policies the gate needs and has not asked for.
    void fetchPolicies();
    // A policy record has ended (complete or not): its grants are kept and
    // the requests held for it go on or are refused.
    void settlePolicy(DownloadRecord* record, bool complete);
    // Asks the browser for the held requests the gate now allows, and ends
    // the ones it refuses; false when the embed ended meanwhile.
    bool releaseHeldRequests();
    // Learns the page's origin from the browser the first time it is needed;
    // false when the embed ended meanwhile.
    bool knowPageOrigin();
    // Asks the browser for a world a script wants, with NOTIFY_WORLD.
    void requestWorld(const char* url);
    // The viewer's peer (PeerWindow.cpp): made over the browser's window when
    // a viewer starts, so that the viewer is given a window of the plug-in's
    // own class; false when it cannot be made (the viewer is then given the
    // browser's window). An existing peer is placed again instead.
    bool openPeer();
    // Lays the peer over the browser's window as it is now, or parks it
    // hidden as a message-only window while the browser gives none.
    void placePeer();
    // Hides the peer as a message-only window, where nothing the browser does
    // to its windows reaches it.
    void parkPeer();
    // Destroys the peer; the viewer it served must be gone.
    void closePeer();
    // The window the peer lies over: the browser's window, or null.
    HWND peerHost() const;
    // A paint of the hooked window or the peer: relayed to the viewer, or the
    // status picture while no viewer window is known.
    void paintWindow(HWND window);
    // Lets the world record go through advanceRecord, its stream aborted
    // when still open (its notice then is no failure). False when the embed
    // ended inside the browser's calls: the caller touches nothing more.
    bool releaseWorldRecord();
    // Lets the world record and every fetch and read go: a viewer's
    // requests belong to that viewer and end with it, so none of them can
    // reach, or be cancelled by, a viewer started later. False when the
    // embed ended inside the browser's calls.
    bool releaseDownloads();
    // Draws the status picture (progress bar or failure mark) into the window.
    void paintStatus();
    // Draws it only when it would differ from what the window last showed:
    // the whole picture for another window, size or state, only the strip
    // between the fill's old and new ends for another width of the bar's
    // fill. A write of the world that moves no pixel draws nothing; one
    // that changes neither the percentage, the state nor the window costs no
    // call at all, since the area is read again only after a change of size.
    void paintStatusIfChanged();
    // The window drawn into moved or changed size: the next write of the
    // world reads its area again and draws the whole picture.
    void forgetStatusShown() { statusShown = StatusShown(); }
    // The live instance whose browser handle is npp, or null. The handle is
    // compared, never followed, so a handle of an embed that has gone (or a
    // script's garbage) is safe to ask about.
    static PluginInstance* live(NPP npp);
    // The live instance whose browser handle has these low 32 bits (what a
    // 32-bit value such as a Java int keeps of it), or null; null as well when
    // two live handles share them, which only a 64-bit process can see.
    static PluginInstance* liveByLowBits(uint32_t bits);

    // Fills name (PATH_BUFFER_SIZE characters) with the first free
    // "tav<n>" name of the temp folder; false, with name empty, when none is free.
    bool uniqueTempName(const char* extension, char* name);

    // Message handlers: (message, wParam, lParam, handled) -> result.
    typedef LRESULT (PluginInstance::*Handler)(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    struct Route {
        UINT message;
        Handler handler;
    };
    static const Route routes[];
    static const int routeCount;

    LRESULT onSize(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT onPaint(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT onSilent(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT onViewerReady(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT onGetUrl(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT onQuery(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT onStatus(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT onOutOfVideoMemory(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT onCopyData(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT onKclEvent(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT onGetMovementValues(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT onMouseEnter(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT onMouseLeave(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT onEntityCreated(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT onEntityActivated(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT onFetchFile(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT onCancelFetch(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT onUrlReadOpen(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT onUrlReadClose(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT onUrlReadBlock(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);
    LRESULT onUrlReadByte(UINT message, WPARAM wParam, LPARAM lParam, BOOL& handled);

    // The record kinds of WM_COPYDATA that the observer events take.
    LRESULT onViewpointMoved(const COPYDATASTRUCT* data);
    LRESULT onEntityPositionReply(const COPYDATASTRUCT* data);
    // Raises an observer method with its arguments, when an observer is set.
    // The script may end the embed from inside: false when it did, and the
    // caller then touches nothing of the instance.
    template <typename... Args> bool raise(int method, Args... args);
    // The same on target, an observer already taken out of the instance.
    template <typename... Args> bool raiseOn(JRIGlobalRef target, int method, Args... args);
    template <typename... Args> bool raiseOn(NPObject* target, int method, Args... args);

    char worldUrl[PATH_BUFFER_SIZE];
    char tempDir[PATH_BUFFER_SIZE] = {};
    char baseUrl[PATH_BUFFER_SIZE] = {};
    HWND viewerWindow;
    // The viewer's peer while a viewer runs, or null.
    HWND peerWindow = nullptr;
    NPP npp;
    int32 worldComplete;
    int32 progressPercent;
    NPWindow* npWindow = nullptr;
    DownloadRecord* worldRecord;
    int16 movementValues[6] = {};
    JRIGlobalRef observer;              // a global reference to the script's observer, or null
    NPObject* observerObject = nullptr; // or the retained observer object
    NPObject* scriptable = nullptr;     // the embed's scriptable object, or null
    int32 viewerStarted;
    int32 firstFrameNotified;
    int32 state;
    int32 positionReply[7] = {};
    int32 launchAttempted;
    HANDLE viewerProcess;
    RecordList fetches;
    RecordList reads;
    // Records let go of (fetches cancelled, reads closed, worlds given up)
    // whose stream's end or request's notice the browser still owes:
    // destroyed when it comes, or with the instance.
    RecordList awaitingBrowser;
    // Which world streams and notices are those of the world wanted now.
    WorldRequests worldRequests;
    // What the world's requests may reach: origins, attributes, site policies.
    RequestGate security;
    // The policy files being fetched.
    RecordList policies;
    uint32 lastToken = 0; // the last request token given
    // The out-of-video-memory box is showing: reports that arrive while it
    // is open (its own message loop dispatches them) open no second box, so
    // a viewer that repeats the report cannot stack boxes without end.
    bool videoMemoryBoxShown = false;
    // NPP_Destroy has begun: a script asks for no new world any more.
    bool closing = false;

  private:
    // What a paint of the status draws: in which window, over which client
    // area, for which state and width of the bar's fill.
    struct StatusShown {
        HWND window = nullptr;
        RECT area = {};
        int32 state = 0;
        int fill = 0;
        int32 percent = -1;
    };
    // The window the status picture is drawn into, or null.
    HWND statusWindow() const;
    StatusShown statusToShow() const;
    StatusShown statusShown; // what the last paint drew

    // The number of times stopViewer has begun: a stop that finds it changed
    // after the observer's event knows that the event gave the world up
    // for another, which has started afresh.
    unsigned stopCount = 0;
    // Every live instance, newest first, for live().
    static PluginInstance* liveInstances;
    PluginInstance* nextLive = nullptr;
};

// Fills folder (PATH_BUFFER_SIZE characters) with the user's temp folder
// without its trailing backslash. When the system gives no temp folder, or
// one that does not fit, the folder is left empty: temp names are then
// refused and no download can start.
void readTempFolder(char* folder);
