// What the world's requests may reach: the one place that every request
// path of an embed asks. A request is made only when both parties that see
// its answer may read it: the page (through the scripting methods) and the
// world (which can send what it read onward). Each may read its own origin
// and what the target site's policy grants to it.
#pragma once

#include <cstddef>

#include "Policy.h"
#include "Url.h"

enum Verdict {
    VERDICT_ALLOWED,       // ask the browser for the absolute URL
    VERDICT_REFUSED,       // the browser never hears of it
    VERDICT_AWAITS_POLICY, // a site's policy is needed and not yet read
};

// The embed attribute allowscriptaccess: when a link may run script in the page.
enum ScriptAccess {
    SCRIPT_ACCESS_SAMEDOMAIN, // the default: world and page of one origin, told by the browser
    SCRIPT_ACCESS_ALWAYS,
    SCRIPT_ACCESS_NEVER,
};

// What the browser said of the page's origin.
enum PageOriginState {
    PAGE_NOT_ASKED,
    PAGE_UNTOLD, // the browser tells none: the page counts as of the world's origin
    PAGE_TOLD,   // pageOrigin holds it
    PAGE_OPAQUE, // told, but no origin that can be read ("null", say): nothing is granted to it
};

// Where the policy of one site stands.
enum PolicyState {
    POLICY_UNASKED,  // needed; not yet asked of the browser
    POLICY_FETCHING, // asked; its stream has not ended
    POLICY_READ,     // read: its grants hold for the embed's life
    POLICY_NONE,     // missing, malformed, too large or redirected: it grants nothing
};

// The world's URL is kept in a buffer of the instance's worldUrl size.
const int GATE_WORLD_URL_SIZE = 260;

// The most sites whose policies an embed keeps; requests needing another's are refused.
const int GATE_MAX_SITES = 16;

class RequestGate {
  public:
    RequestGate() = default;
    ~RequestGate();
    RequestGate(const RequestGate&) = delete;
    RequestGate& operator=(const RequestGate&) = delete;

    // Reads the embed's attributes (allowscriptaccess, its name in any case).
    void takeAttributes(int16 argc, char* argn[], char* argv[]);
    ScriptAccess scriptAccess() const { return access; }

    // The world's stream has opened: its final URL, as the browser reports it, gives the world's origin.
    void worldArrived(const char* finalUrl);
    // The world is given up: until the next one arrives, nothing is allowed.
    void worldGone();
    const char* worldUrl() const { return world; }

    bool pageOriginAsked() const { return page != PAGE_NOT_ASKED; }
    // Keeps what the browser told of the page's origin (text null: untold).
    void pageOriginLearned(const char* text);
    PageOriginState pageOriginState() const { return page; }

    // The verdict on a request of the viewer for reference: made absolute
    // against the world's URL into absolute (size characters).
    Verdict judge(const char* reference, char* absolute, size_t size);
    // Whether a stream's final URL stays within what its request was allowed;
    // a policy that is not yet read grants nothing here.
    bool allowsFinalUrl(const char* finalUrl);
    // Whether a link may be opened: links that run script only as
    // allowscriptaccess says; every other link is the browser's to judge.
    bool allowsLink(const char* url);

    // The next site whose policy is needed and not yet asked for: marks it
    // fetching and writes its policy URL; -1 when there is none.
    int nextPolicyToFetch(char* url, size_t size);
    // The policy of that site has been read (policy text) or has failed (null).
    void policyArrived(int site, const char* text, size_t length);
    // The exact URL a site's policy is taken from: "scheme://host[:port]/crossdomain.xml".
    bool policyUrl(int site, char* url, size_t size) const;
    PolicyState policyState(int site) const;

    // Requests refused before the browser heard of them, links included.
    uint32 refusals = 0;

  private:
    struct Site {
        Origin origin;
        PolicyState state = POLICY_UNASKED;
        SitePolicy* policy = nullptr; // while read
    };
    // Whether requester may read target: its own origin, or granted by the
    // target's policy. Notes a policy it needs; awaiting is set while one is not yet read.
    bool mayRead(const Origin& requester, const Origin& target, bool canWait, bool& awaiting);
    // The entry of that site, made when add is set and room is left; null otherwise.
    Site* siteOf(const Origin& origin, bool add);
    // The page's origin as the rules use it: the world's when the browser tells none.
    const Origin* effectivePageOrigin() const;
    Verdict judgeAbsolute(const char* absolute, bool canWait);

    ScriptAccess access = SCRIPT_ACCESS_SAMEDOMAIN;
    char world[GATE_WORLD_URL_SIZE] = {}; // the world's final URL; empty while none is known
    PageOriginState page = PAGE_NOT_ASKED;
    Origin pageOrigin;
    Site* sites[GATE_MAX_SITES] = {}; // made as sites are first needed
    int siteCount = 0;
};
