#include "FaultyBrowser.h"

#include <algorithm>

#include "download/DownloadRecord.h"
#include "hostile/Pattern.h"
#include "hostile/UrlTable.h"
#include "plugin/callbacks.h"

namespace {

// Reasons of NPP_URLNotify: the three the API names and two it does not.
const NPReason REASONS[] = {NPRES_DONE, NPRES_NETWORK_ERR, NPRES_USER_BREAK, 3, -1};

} // namespace

FaultyBrowser::FaultyBrowser(BrowserHost& host, const NPPluginFuncs& plugin, Random& random, bool real)
    : host(host), random(random), real(real) {
    host.onCall = [this](const BrowserCall& call) { onCall(call); };
    if (!real) return;
    host.behaveLikeRealBrowser(&plugin, Delivery::NONE);
    // A stream the host ends by itself (a refused write, the embed's end) is over here too.
    host.onStreamFreed = [this](NPStream* stream) {
        for (FaultyStream* s : unfinished) {
            if (s->live != stream || s->ended) continue;
            if (s->endings == 0) ++figures.fates[s->fate];
            ++s->endings;
            ++figures.endings;
            s->ended = s->done = true;
            s->notified = true; // the host notifies a notify request after the stream
            s->live = nullptr;
        }
    };
}

FaultyBrowser::~FaultyBrowser() {
    host.onCall = nullptr;
    host.onStreamFreed = nullptr;
    host.getURLNotifyResult = NPERR_NO_ERROR;
    host.realStreams = false;
}

FaultyStream& FaultyBrowser::add(NPP npp, const std::string& url, void* notifyData, bool world) {
    streams.emplace_back(new FaultyStream());
    FaultyStream& s = *streams.back();
    s.npp = npp;
    s.url = url;
    s.notifyData = notifyData;
    s.world = world;
    s.notifies = notifyData != nullptr;
    s.fate = static_cast<FaultyStream::Fate>(random.below(FaultyStream::REFUSED));
    // No real browser ends a stream twice.
    if (real && s.fate == FaultyStream::TWICE) s.fate = FaultyStream::COMPLETE;
    s.total = random.oneIn(10) ? random.below(200000) : random.below(3000);
    s.cut = s.total ? random.below(s.total) : 0;
    if (url == GRANTING_POLICY_URL) {
        s.policy = true;
        s.total = static_cast<uint32>(strlen(GRANTING_POLICY));
        s.cut = random.below(s.total);
    } else if (!world && markedAllowed(url) && random.oneIn(10)) {
        // The site sends the request on to another site, whose answer
        // neither the page nor the world may read.
        s.finalUrl = "http://elsewhere.test/refused-redirect" + std::to_string(figures.redirectedAway++);
    }
    ++figures.requests;
    unfinished.push_back(&s);
    return s;
}

void FaultyBrowser::addWorld(NPP npp, const std::string& url, void* notifyData, bool magic) {
    FaultyStream& s = add(npp, url, notifyData, true);
    s.magic = magic;
    if (s.total < 3) s.total = 3;
    // A world the script asked for may fail before any data; the page's own never does.
    if (!notifyData && s.fate == FaultyStream::FAIL_BEFORE_DATA) s.fate = FaultyStream::SHORT;
}

void FaultyBrowser::onCall(const BrowserCall& call) {
    if (call.name == "geturlnotify") {
        FaultyStream& s = add(call.instance, call.url, call.notifyData, false);
        host.getURLNotifyResult = NPERR_NO_ERROR;
        if (random.oneIn(10)) {
            // Refused at once: the request never gets a stream or a notification.
            host.getURLNotifyResult = NPERR_GENERIC_ERROR;
            s.fate = FaultyStream::REFUSED;
            ++figures.refusedAtOnce;
            s.done = true;
            return;
        }
        if (random.oneIn(20)) {
            // A browser that starts the stream inside the request.
            ++figures.nestedCalls;
            act(s);
            act(s);
        }
    } else if (call.name == "destroystream") {
        for (FaultyStream* s : unfinished) {
            if (s->live != call.stream || !s->taken || s->ended) continue;
            s->abortAsked = true;
            ++figures.abortsAsked;
            if (real) {
                // The host ends it at once, after this.
                ++figures.abortsEndedAtOnce;
                ++figures.nestedCalls;
                break;
            }
            if (random.oneIn(2)) {
                ++figures.abortsEndedAtOnce;
                ++figures.nestedCalls;
                end(*s, NPRES_USER_BREAK);
            } else if (random.oneIn(4)) {
                // Never ended: the browser forgets it.
                ++figures.abortsNeverEnded;
                s->ended = true;
                s->done = true;
            }
            break;
        }
    }
}

unsigned char FaultyBrowser::byteAt(const FaultyStream& s, uint32 offset) const {
    if (s.policy) return static_cast<unsigned char>(GRANTING_POLICY[offset]);
    if (s.world) {
        if (s.magic && offset < 3) return static_cast<unsigned char>("KVW"[offset]);
        return patternByte(offset); // not the magic: patternByte(0) is '['
    }
    return patternByte(offset);
}

void FaultyBrowser::open(FaultyStream& s) {
    s.opened = true;
    uint32 end = s.fate == FaultyStream::UNANNOUNCED ? 0 : s.total;
    ++figures.streamsOpened;
    const std::string& url = s.finalUrl.empty() ? s.url : s.finalUrl;
    if (real) {
        s.live = host.openStream(s.npp, url, s.notifyData, s.notifies, end);
        s.taken = s.live != nullptr;
        // A refused stream is freed at once, and a notify request notified.
        if (!s.taken) s.notified = true;
    } else {
        s.stream = NPStream();
        s.stream.url = url.c_str();
        s.stream.notifyData = s.notifyData;
        s.stream.end = end;
        s.live = &s.stream;
        uint16 type = 0;
        s.taken = NPP_NewStream(s.npp, const_cast<char*>("application/octet-stream"), &s.stream, 0, &type) ==
                  NPERR_NO_ERROR;
    }
    if (!s.finalUrl.empty() && s.taken) ++figures.redirectsTaken;
    if (!s.taken) {
        ++figures.streamsRefusedByPlugin;
        s.ended = true; // a refused stream gets no data and no end
    }
}

void FaultyBrowser::write(FaultyStream& s) {
    uint32 limit = s.fate == FaultyStream::SHORT ? s.cut : s.total;
    uint32 chunk;
    switch (random.below(4)) {
    case 0:
        chunk = random.below(17);
        break;
    case 1:
        chunk = 1 + random.below(1024);
        break;
    case 2:
        chunk = 1 + random.below(8192);
        break;
    default:
        chunk = random.oneIn(8) ? 65536 : 1 + random.below(300);
        break;
    }
    if (chunk > limit - s.sent) chunk = limit - s.sent;
    std::vector<unsigned char> bytes(chunk ? chunk : 1);
    for (uint32 i = 0; i < chunk; ++i)
        bytes[i] = byteAt(s, s.sent + i);
    ++figures.writes;
    figures.bytes += chunk;
    uint32 at = s.sent;
    s.sent += chunk;
    if (real)
        host.writeStream(s.live, std::string(reinterpret_cast<char*>(bytes.data()), chunk));
    else
        NPP_Write(s.npp, &s.stream, static_cast<int32>(at), static_cast<int32>(chunk), bytes.data());
}

void FaultyBrowser::end(FaultyStream& s, NPReason reason) {
    if (s.endings == 0) ++figures.fates[s.fate];
    ++s.endings;
    ++figures.endings;
    s.ended = true;
    if (real) {
        NPStream* stream = s.live;
        s.live = nullptr;
        s.notified = true; // the host notifies a notify request after the stream
        host.endStream(stream, reason);
    } else {
        NPP_DestroyStream(s.npp, &s.stream, reason);
    }
}

void FaultyBrowser::notify(FaultyStream& s, NPReason reason) {
    ++figures.notifies;
    ++figures.reasons[reason];
    s.notified = true;
    if (real)
        host.notify(s.npp, s.url, reason, s.notifyData);
    else
        NPP_URLNotify(s.npp, s.url.c_str(), reason, s.notifyData);
}

void FaultyBrowser::act(FaultyStream& s) {
    if (s.done) return;
    if (std::find(gone.begin(), gone.end(), s.npp) != gone.end()) ++figures.callsToGoneInstances;
    bool notifies = s.notifyData != nullptr;
    if (!s.opened) {
        if (s.fate == FaultyStream::FAIL_BEFORE_DATA) {
            ++figures.fates[s.fate];
            notify(s, REASONS[1 + random.below(4)]);
            s.done = true;
            return;
        }
        open(s);
        return;
    }
    if (s.taken && !s.ended) {
        uint32 limit = s.fate == FaultyStream::SHORT ? s.cut : s.total;
        if (s.abortAsked) {
            end(s, NPRES_USER_BREAK);
        } else if (s.sent < limit && !random.oneIn(40)) {
            write(s);
        } else if (s.fate == FaultyStream::NEVER) {
            ++figures.fates[s.fate];
            s.ended = true; // the data stops and the stream stays open for good
            s.done = true;
        } else {
            bool whole = s.sent >= s.total;
            end(s, whole ? NPRES_DONE : (random.oneIn(2) ? NPRES_NETWORK_ERR : NPRES_USER_BREAK));
        }
        return;
    }
    if (!real && s.fate == FaultyStream::TWICE && s.taken && s.endings < 2) {
        end(s, REASONS[random.below(5)]);
        return;
    }
    if (notifies && !s.notified) {
        bool whole = s.taken && s.sent >= s.total && !s.abortAsked;
        notify(s, whole && !random.oneIn(4) ? static_cast<NPReason>(NPRES_DONE) : REASONS[random.below(5)]);
        if (!real && random.oneIn(6)) notify(s, REASONS[random.below(5)]);
    }
    s.done = true;
}

bool FaultyBrowser::step() {
    unfinished.erase(
        std::remove_if(unfinished.begin(), unfinished.end(), [](FaultyStream* s) { return s->done; }),
        unfinished.end());
    if (unfinished.empty()) return false;
    act(*unfinished[random.below(static_cast<uint32>(unfinished.size()))]);
    return true;
}

void FaultyBrowser::settle(int bound) {
    while (bound-- > 0 && step()) {
    }
}

NPError FaultyBrowser::destroy(NPP npp) {
    if (!real) {
        NPError answer = NPP_Destroy(npp, nullptr);
        gone.push_back(npp);
        return answer;
    }
    // Requests of the embed that never had a stream are dropped with it.
    for (FaultyStream* s : unfinished)
        if (s->npp == npp && !s->opened) s->done = true;
    return host.destroyInstance(npp);
}

size_t FaultyBrowser::pending(NPP npp) const {
    size_t count = 0;
    for (const FaultyStream* s : unfinished)
        if (!s->done && (!npp || s->npp == npp)) ++count;
    return count;
}
