// Plays a browser whose streams fail in every way a network can: requests
// refused at once or failed before any data, random chunking, streams that
// end short, complete, without an announced length or never, and requests
// served from inside the plug-in's own NPN_GetURLNotify, and requests of
// the URL table's allowed URLs redirected to another site (their stream's
// url the final URL, as browsers report it), which the plug-in must refuse.
// Every viewer request's stream carries patternByte(offset) at each offset,
// but for the policy of the one site that grants (GRANTING_POLICY_URL),
// which carries that policy's text.
//
// By default it keeps to what real browsers do: its streams are the host's
// real-browser streams (ended from inside NPN_DestroyStream, refused ones
// freed at once, freed addresses reused), each notify request gets one
// NPP_URLNotify after its stream, and an embed's streams end with it. With
// real false it is unkinder than any browser: streams of its own ended
// twice, NPP_URLNotify with every reason (sometimes twice), aborts ended
// later or never, and calls for embeds already gone.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BrowserHost.h"
#include "hostile/Random.h"

struct FaultyStream {
    enum Fate { COMPLETE, SHORT, UNANNOUNCED, TWICE, NEVER, FAIL_BEFORE_DATA, REFUSED, FATE_COUNT };

    NPP npp = nullptr;
    std::string url;
    std::string finalUrl; // where a redirect led; empty when none did
    void* notifyData = nullptr;
    bool world = false;
    bool magic = false; // a world that starts with the viewer's magic
    bool policy = false; // the policy of the site that grants: its text, not the pattern
    Fate fate = COMPLETE;
    uint32 total = 0; // bytes the stream would carry whole
    uint32 cut = 0;   // where a short stream stops
    uint32 sent = 0;
    NPStream stream = NPStream(); // its own stream, when not real
    NPStream* live = nullptr;     // the stream the plug-in is given
    bool notifies = false;        // a notify request
    bool opened = false, taken = false, ended = false, notified = false, abortAsked = false;
    bool done = false;
    int endings = 0;
};

struct FaultFigures {
    long requests = 0, refusedAtOnce = 0, streamsOpened = 0, streamsRefusedByPlugin = 0;
    long fates[FaultyStream::FATE_COUNT] = {};
    long writes = 0, bytes = 0, endings = 0, notifies = 0, nestedCalls = 0, abortsAsked = 0;
    long abortsEndedAtOnce = 0, abortsNeverEnded = 0, callsToGoneInstances = 0;
    // Requests redirected to another site, and of their streams those the plug-in took (none may be).
    long redirectedAway = 0, redirectsTaken = 0;
    std::map<int, long> reasons;
};

class FaultyBrowser {
  public:
    FaultyBrowser(BrowserHost& host, const NPPluginFuncs& plugin, Random& random, bool real = true);
    ~FaultyBrowser();
    FaultyBrowser(const FaultyBrowser&) = delete;
    FaultyBrowser& operator=(const FaultyBrowser&) = delete;

    // A world stream the browser opens for an embed (notifyData null) or for
    // a script's request (NOTIFY_WORLD).
    void addWorld(NPP npp, const std::string& url, void* notifyData, bool magic);
    // One random action on one unfinished stream; false when none is left.
    bool step();
    // Steps until every stream has reached its fate (or the bound is hit).
    void settle(int bound = 100000);
    // Ends the embed: as a browser does (its streams ended first, its
    // waiting requests dropped), or, when not real, by NPP_Destroy alone,
    // after which what still comes for it must be refused.
    NPError destroy(NPP npp);
    // Unfinished streams, of every embed or of npp's.
    size_t pending(NPP npp = nullptr) const;

    FaultFigures figures;

  private:
    FaultyStream& add(NPP npp, const std::string& url, void* notifyData, bool world);
    void onCall(const BrowserCall& call);
    void act(FaultyStream& s);
    void open(FaultyStream& s);
    void write(FaultyStream& s);
    void end(FaultyStream& s, NPReason reason);
    void notify(FaultyStream& s, NPReason reason);
    unsigned char byteAt(const FaultyStream& s, uint32 offset) const;

    BrowserHost& host;
    Random& random;
    bool real;
    std::vector<std::unique_ptr<FaultyStream>> streams;
    std::vector<FaultyStream*> unfinished;
    std::vector<NPP> gone;
};
