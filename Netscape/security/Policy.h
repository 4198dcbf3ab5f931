// A site's cross-domain policy file (/crossdomain.xml): which other
// origins' content may read the site. Read by a strict parser bounded in
// size and in entries; a policy it cannot read grants nothing.
#pragma once

#include <cstddef>

#include "Url.h"

// The largest policy file taken; a longer one grants nothing.
const size_t POLICY_MAX_BYTES = 64 * 1024;
// The most allow-access-from entries a policy may hold.
const int POLICY_MAX_GRANTS = 64;

struct PolicyGrant {
    char domain[URL_HOST_SIZE] = {}; // "*", "*.example.com" or a host, lower case
    bool secureOnly = true;          // secure="false" lets https content read an http site
};

struct SitePolicy {
    PolicyGrant grants[POLICY_MAX_GRANTS];
    int grantCount = 0;
};

// Reads the policy of the length bytes at text. False when it is malformed:
// then policy grants nothing. Taken: an optional XML declaration, DOCTYPE
// and comments, then one <cross-domain-policy> element holding only
// <allow-access-from domain=".." [secure=".."] [to-ports=".."]/>,
// <site-control permitted-cross-domain-policies=".."/> and
// <allow-http-request-headers-from .../> elements, each closed by "/>".
// A site-control of "none" withdraws every grant.
bool parsePolicy(const char* text, size_t length, SitePolicy& policy);

// Whether the policy of the site (an http: or https: origin) lets content
// of requester read it. An https requester reads an http site only under an
// entry with secure="false".
bool policyGrants(const SitePolicy& policy, const Origin& site, const Origin& requester);
