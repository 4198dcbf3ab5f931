#include "RequestGate.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

char folded(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (folded(*a) != folded(*b)) return false;
    return *a == *b;
}

// Whether path lies in folder (a path ending in '/') or below it. Windows
// paths are compared without regard to case.
bool inFolder(const char* path, const char* folder, size_t folderLength) {
    if (strlen(path) < folderLength) return false;
    for (size_t i = 0; i < folderLength; ++i)
        if (folded(path[i]) != folded(folder[i])) return false;
    return true;
}

} // namespace

RequestGate::~RequestGate() {
    for (int i = 0; i < siteCount; ++i) {
        delete sites[i]->policy;
        delete sites[i];
    }
}

void RequestGate::takeAttributes(int16 argc, char* argn[], char* argv[]) {
    if (!argn || !argv) return;
    for (int16 i = 0; i < argc; ++i) {
        if (!argn[i] || !argv[i] || !equalNoCase(argn[i], "allowscriptaccess")) continue;
        // An unknown value keeps the default, the safe middle.
        if (equalNoCase(argv[i], "always"))
            access = SCRIPT_ACCESS_ALWAYS;
        else if (equalNoCase(argv[i], "never"))
            access = SCRIPT_ACCESS_NEVER;
        else
            access = SCRIPT_ACCESS_SAMEDOMAIN;
    }
}

void RequestGate::worldArrived(const char* finalUrl) {
    world[0] = '\0';
    // A URL that does not fit gives no origin rather than another one.
    if (finalUrl && strlen(finalUrl) < sizeof world) snprintf(world, sizeof world, "%s", finalUrl);
}

void RequestGate::worldGone() {
    world[0] = '\0';
}

void RequestGate::pageOriginLearned(const char* text) {
    if (!text) {
        page = PAGE_UNTOLD;
        return;
    }
    page = parseOrigin(text, pageOrigin) ? PAGE_TOLD : PAGE_OPAQUE;
}

const Origin* RequestGate::effectivePageOrigin() const {
    return page == PAGE_TOLD ? &pageOrigin : nullptr;
}

RequestGate::Site* RequestGate::siteOf(const Origin& origin, bool add) {
    for (int i = 0; i < siteCount; ++i)
        if (sameOrigin(sites[i]->origin, origin)) return sites[i];
    if (!add || siteCount >= GATE_MAX_SITES) return nullptr;
    Site* site = new (std::nothrow) Site;
    if (!site) return nullptr;
    site->origin = origin;
    sites[siteCount++] = site;
    return site;
}

bool RequestGate::mayRead(const Origin& requester, const Origin& target, bool canWait, bool& awaiting) {
    if (sameOrigin(requester, target)) return true;
    if (!requester.isWeb()) return false;
    Site* site = siteOf(target, canWait);
    if (!site) return false;
    switch (site->state) {
    case POLICY_READ:
        return policyGrants(*site->policy, target, requester);
    case POLICY_UNASKED:
    case POLICY_FETCHING:
        if (!canWait) return false;
        awaiting = true;
        return true; // for now: the verdict waits for the policy
    default:
        return false;
    }
}

Verdict RequestGate::judgeAbsolute(const char* absolute, bool canWait) {
    Url worldParts, target;
    if (!parseUrl(world, worldParts) || !parseUrl(absolute, target)) return VERDICT_REFUSED;
    const Origin& worldOrigin = worldParts.origin;
    if (page == PAGE_OPAQUE) return VERDICT_REFUSED;
    const Origin* told = effectivePageOrigin();
    const Origin& pageSide = told ? *told : worldOrigin;

    if (target.origin.isFile()) {
        // A local world reads its own folder and below; a page of the
        // network never reads local files.
        if (!worldOrigin.isFile() || !pageSide.isFile()) return VERDICT_REFUSED;
        const char* slash = strrchr(worldParts.path, '/');
        size_t folderLength = static_cast<size_t>(slash - worldParts.path) + 1;
        return inFolder(target.path, worldParts.path, folderLength) ? VERDICT_ALLOWED : VERDICT_REFUSED;
    }
    // Only the network: a local world reads nothing there.
    if (!target.origin.isWeb() || !worldOrigin.isWeb()) return VERDICT_REFUSED;
    bool awaiting = false;
    if (!mayRead(pageSide, target.origin, canWait, awaiting)) return VERDICT_REFUSED;
    if (!mayRead(worldOrigin, target.origin, canWait, awaiting)) return VERDICT_REFUSED;
    return awaiting ? VERDICT_AWAITS_POLICY : VERDICT_ALLOWED;
}

Verdict RequestGate::judge(const char* reference, char* absolute, size_t size) {
    if (!world[0] || !resolveUrl(reference, world, absolute, size)) {
        if (size) absolute[0] = '\0';
        return VERDICT_REFUSED;
    }
    return judgeAbsolute(absolute, true);
}

bool RequestGate::allowsFinalUrl(const char* finalUrl) {
    return finalUrl && world[0] && judgeAbsolute(finalUrl, false) == VERDICT_ALLOWED;
}

bool RequestGate::allowsLink(const char* url) {
    if (!isScriptUrl(url)) return true;
    switch (access) {
    case SCRIPT_ACCESS_ALWAYS:
        return true;
    case SCRIPT_ACCESS_NEVER:
        return false;
    default: {
        // The page's origin must be told: an untold one is no proof here.
        Url worldParts;
        return page == PAGE_TOLD && world[0] && parseUrl(world, worldParts) &&
               sameOrigin(worldParts.origin, pageOrigin);
    }
    }
}

int RequestGate::nextPolicyToFetch(char* url, size_t size) {
    for (int i = 0; i < siteCount; ++i) {
        if (sites[i]->state != POLICY_UNASKED) continue;
        if (!policyUrl(i, url, size)) {
            sites[i]->state = POLICY_NONE;
            continue;
        }
        sites[i]->state = POLICY_FETCHING;
        return i;
    }
    return -1;
}

bool RequestGate::policyUrl(int site, char* url, size_t size) const {
    if (site < 0 || site >= siteCount) return false;
    char origin[URL_HOST_SIZE + 32];
    if (!originText(sites[site]->origin, origin, sizeof origin)) return false;
    int written = snprintf(url, size, "%s/crossdomain.xml", origin);
    return written > 0 && static_cast<size_t>(written) < size;
}

PolicyState RequestGate::policyState(int site) const {
    return site >= 0 && site < siteCount ? sites[site]->state : POLICY_NONE;
}

void RequestGate::policyArrived(int site, const char* text, size_t length) {
    if (site < 0 || site >= siteCount || sites[site]->state != POLICY_FETCHING) return;
    Site& entry = *sites[site];
    entry.state = POLICY_NONE;
    if (!text) return;
    SitePolicy* policy = new (std::nothrow) SitePolicy;
    if (!policy) return;
    if (!parsePolicy(text, length, *policy)) {
        delete policy;
        return;
    }
    entry.policy = policy;
    entry.state = POLICY_READ;
}
