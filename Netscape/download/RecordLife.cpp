// What follows when a record's life moves on, in one place: the fetch's one
// notice to the viewer, the abort of a stream let go of, and the record's
// destruction once nothing more is waited for. Requests are known to the
// browser by tokens that an instance never gives twice, so a late stream or
// notice of a record that is gone never reaches a record made since, even at
// the same address.
#include "../instance/InstanceGuard.h"
#include "../instance/PluginInstance.h"
#include "../plugin/browser.h"
#include "FetchNotices.h"

DownloadRecord* PluginInstance::requestOf(const void* notifyData) const {
    if (isWorldNotify(notifyData)) return nullptr;
    uintptr_t value = reinterpret_cast<uintptr_t>(notifyData);
    uint32 token = static_cast<uint32>(value);
    if (token != value) return nullptr; // no token of ours
    if (DownloadRecord* record = fetches.withToken(token)) return record;
    if (DownloadRecord* record = reads.withToken(token)) return record;
    if (DownloadRecord* record = policies.withToken(token)) return record;
    return awaitingBrowser.withToken(token);
}

uint32 PluginInstance::newToken() {
    // Counts up from 1; NOTIFY_WORLD (all bits set) is never reached in an embed's life.
    return ++lastToken;
}

void PluginInstance::advanceRecord(DownloadRecord* record, RecordEvent event, bool complete) {
    // A request held for a site's policy was never asked of the browser,
    // which owes nothing for it: let go of, it goes at once.
    if (event == EVENT_RELEASED && record->heldUrl && record->kind != KIND_POLICY &&
        record->state == RECORD_ASKED) {
        delete record;
        return;
    }
    RecordState before = record->state;
    RecordState after = record->advance(event);
    if (after == before) return;
    switch (after) {
    case RECORD_FINISHED:
        if (record->kind == KIND_FILE_FETCH) tellFetchOutcome(viewerWindow, *record, complete);
        // The record may be gone after this.
        if (record->kind == KIND_POLICY) settlePolicy(record, complete);
        break;
    case RECORD_AWAITING_BROWSER:
        // Nothing will read the file: it goes now, and what still arrives is refused.
        record->discardFile();
        awaitingBrowser.adopt(record);
        // The browser may end the stream, and so destroy the record, before
        // this call returns: the record is not touched after it.
        if (NPStream* stream = record->stream) NPN_DestroyStream(npp, stream, NPRES_USER_BREAK);
        break;
    case RECORD_GIVEN_UP:
        awaitingBrowser.remove(record);
        delete record;
        break;
    default:
        break;
    }
}

bool PluginInstance::releaseWorldRecord() {
    DownloadRecord* record = worldRecord;
    if (!record) return true;
    // Out of reach before its stream is ended, so that the stream's end,
    // which the browser may report at once, finds no wanted world in it.
    worldRecord = nullptr;
    if (record->stream) worldRequests.aborting(record->stream->notifyData);
    InstanceGuard<PluginInstance> self(this);
    advanceRecord(record, EVENT_RELEASED);
    return static_cast<bool>(self);
}

bool PluginInstance::releaseDownloads() {
    if (!releaseWorldRecord()) return false;
    InstanceGuard<PluginInstance> self(this);
    RecordList* const lists[] = {&fetches, &reads};
    for (RecordList* list : lists) {
        while (DownloadRecord* record = list->head) {
            list->remove(record);
            advanceRecord(record, EVENT_RELEASED);
            if (!self) return false;
        }
    }
    return true;
}

void PluginInstance::requestWorld(const char* url) {
    worldRequests.asked(url);
    InstanceGuard<PluginInstance> self(this);
    NPError answer = NPN_GetURLNotify(npp, url, nullptr, reinterpret_cast<void*>(NOTIFY_WORLD));
    // The browser may have delivered, and the embed may have gone, inside the call.
    if (self && requestRefused(answer)) worldRequests.refused();
}
