#include "WorldRequests.h"

#include <cstdio>
#include <cstring>

namespace {

// A stream's URL names the request's URL when it is that URL, or that URL
// resolved against a folder (a relative name the browser made absolute).
bool namesRequest(const char* streamUrl, const char* requested) {
    if (!streamUrl) return false;
    size_t length = strlen(streamUrl), wanted = strlen(requested);
    if (length == wanted) return strcmp(streamUrl, requested) == 0;
    return length > wanted && strcmp(streamUrl + length - wanted, requested) == 0 &&
           streamUrl[length - wanted - 1] == '/';
}

} // namespace

void WorldRequests::asked(const char* requested) {
    giveUp();
    scriptAsked = true;
    outstanding = true;
    int length = snprintf(url, sizeof url, "%s", requested ? requested : "");
    urlKnown = length >= 0 && length < PATH_BUFFER_SIZE;
}

void WorldRequests::refused() {
    outstanding = false;
}

void WorldRequests::giveUp() {
    if (outstanding) ++stale;
    outstanding = false;
}

bool WorldRequests::current(const char* streamUrl) const {
    return outstanding && (!urlKnown || namesRequest(streamUrl, url));
}

bool WorldRequests::takesStream(const void* notifyData, const char* streamUrl) const {
    if (!notifyData) return !scriptAsked;
    if (current(streamUrl)) return true;
    // A URL the browser changed (a redirect) is the wanted world's unless a
    // stale request may still deliver.
    return outstanding && stale == 0;
}

void WorldRequests::aborting(const void* notifyData) {
    // A world stream of a request was taken as the wanted world's, and a
    // request has one stream: once it is aborted, its notice is stale.
    if (notifyData) giveUp();
}

bool WorldRequests::noticeFails(const char* noticeUrl, NPReason reason) {
    if (!current(noticeUrl)) {
        if (stale > 0) --stale;
        return false;
    }
    outstanding = false;
    return reason != NPRES_DONE;
}
