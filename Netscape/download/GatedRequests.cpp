// The viewer's requests as the request gate lets them through: asked of the
// browser at once, held until the policy of the site they need is read, or
// refused before the browser hears of them and ended as a refusal of the
// browser would end them (a fetch's VWM_FETCH_FAILED, a read that ends at
// once). Policies are fetched through the browser like any request, from
// exactly the site's /crossdomain.xml.
#include <cstdio>
#include <cstring>
#include <new>

#include "../instance/InstanceGuard.h"
#include "../instance/PluginInstance.h"
#include "../plugin/browser.h"
#include "../security/PageOrigin.h"
#include "FetchNotices.h"

namespace {

char* duplicate(const char* text) {
    size_t length = strlen(text);
    char* copy = new (std::nothrow) char[length + 1];
    if (copy) memcpy(copy, text, length + 1);
    return copy;
}

// Asks the browser for url under the request's token. The browser may
// deliver the whole stream, or refuse it, before it answers; a request it
// refuses at once is over. False when the embed ended meanwhile.
bool askBrowser(PluginInstance* plugin, uint32 token, const char* url) {
    void* notifyData = reinterpret_cast<void*>(static_cast<uintptr_t>(token));
    InstanceGuard<PluginInstance> self(plugin);
    NPError answer = NPN_GetURLNotify(plugin->npp, url, nullptr, notifyData);
    if (!self) return false;
    // Found again: what ran inside the call may have ended the request.
    if (requestRefused(answer))
        if (DownloadRecord* again = plugin->requestOf(notifyData))
            plugin->advanceRecord(again, EVENT_REQUEST_OVER);
    return static_cast<bool>(self);
}

// The first record of list held for a policy whose verdict is now known.
DownloadRecord* decidedHeld(RequestGate& gate, const RecordList& list, Verdict& verdict) {
    for (ListNode* node = list.head; node; node = node->next) {
        DownloadRecord* record = static_cast<DownloadRecord*>(node);
        if (!record->heldUrl || record->state != RECORD_ASKED) continue;
        char absolute[URL_TEXT_SIZE];
        verdict = gate.judge(record->heldUrl, absolute, sizeof absolute);
        if (verdict != VERDICT_AWAITS_POLICY) return record;
    }
    return nullptr;
}

} // namespace

bool PluginInstance::knowPageOrigin() {
    if (security.pageOriginAsked()) return true;
    char origin[URL_TEXT_SIZE];
    InstanceGuard<PluginInstance> self(this);
    bool told = askPageOrigin(npp, origin, sizeof origin);
    if (!self) return false;
    if (!security.pageOriginAsked()) security.pageOriginLearned(told ? origin : nullptr);
    return true;
}

int32 PluginInstance::requestForViewer(RecordList& list, DownloadRecord* record, const char* url, int32 id) {
    // Learnt before the request is entered: the page's script may run while
    // the browser answers, and may end the embed.
    if (!knowPageOrigin()) {
        delete record;
        return 0;
    }
    record->token = newToken();
    id = id ? list.addAs(record, id) : list.add(record);
    uint32 token = record->token;
    char absolute[URL_TEXT_SIZE];
    Verdict verdict = security.judge(url, absolute, sizeof absolute);
    if (verdict == VERDICT_ALLOWED) {
        askBrowser(this, token, absolute);
        return id;
    }
    // A request that cannot be held is refused.
    if (verdict == VERDICT_AWAITS_POLICY && (record->heldUrl = duplicate(absolute)) != nullptr) {
        fetchPolicies();
        return id;
    }
    ++security.refusals;
    advanceRecord(record, EVENT_REQUEST_OVER);
    return id;
}

void PluginInstance::fetchPolicies() {
    InstanceGuard<PluginInstance> self(this);
    char url[URL_TEXT_SIZE];
    for (int site; (site = security.nextPolicyToFetch(url, sizeof url)) >= 0;) {
        DownloadRecord* record = new (std::nothrow) DownloadRecord(nullptr, KIND_POLICY, site);
        char* exact = record ? duplicate(url) : nullptr;
        if (!exact) {
            delete record;
            security.policyArrived(site, nullptr, 0);
            if (!releaseHeldRequests()) return;
            continue;
        }
        record->heldUrl = exact;
        record->closeAtEnd = 0; // read back when the stream has ended
        record->token = newToken();
        policies.add(record);
        if (!askBrowser(this, record->token, url) || !self) return;
    }
}

void PluginInstance::settlePolicy(DownloadRecord* record, bool complete) {
    int site = record->requestId;
    char* text = nullptr;
    uint32 length = record->written;
    if (complete && record->file && length == record->stored && length <= POLICY_MAX_BYTES) {
        text = new (std::nothrow) char[length + 1];
        if (text && record->readAt(0, text, length) != length) {
            delete[] text;
            text = nullptr;
        }
    }
    security.policyArrived(site, text, text ? length : 0);
    delete[] text;
    // Its work is done: the record goes (the browser's notice, still owed, finds nothing).
    policies.remove(record);
    advanceRecord(record, EVENT_RELEASED);
    releaseHeldRequests();
}

bool PluginInstance::releaseHeldRequests() {
    InstanceGuard<PluginInstance> self(this);
    while (true) {
        Verdict verdict = VERDICT_REFUSED;
        DownloadRecord* held = decidedHeld(security, fetches, verdict);
        if (!held) held = decidedHeld(security, reads, verdict);
        if (!held) return true;
        char* url = held->heldUrl;
        held->heldUrl = nullptr;
        if (verdict == VERDICT_ALLOWED) {
            bool alive = askBrowser(this, held->token, url);
            delete[] url;
            if (!alive) return false;
            continue;
        }
        delete[] url;
        ++security.refusals;
        advanceRecord(held, EVENT_REQUEST_OVER);
        if (!self) return false;
    }
}
