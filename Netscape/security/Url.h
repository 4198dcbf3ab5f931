// URLs read strictly into their parts, and origins compared part by part,
// never as substrings of the text. What cannot be read one way only is
// refused rather than guessed at.
#pragma once

#include <cstddef>

#include "../plugin/npapi.h"

const int URL_SCHEME_SIZE = 16;
const int URL_HOST_SIZE = 256;
// Absolute URLs the plug-in asks for fit this, with their terminating zero.
const int URL_TEXT_SIZE = 2084;

// Scheme, host and port. An origin that is not known has an empty scheme.
struct Origin {
    char scheme[URL_SCHEME_SIZE] = {}; // lower case: "http", "https" or "file"
    char host[URL_HOST_SIZE] = {};     // lower case; empty for file:
    uint16 port = 0;                   // always explicit (80, 443); 0 for file:
    bool known() const { return scheme[0] != '\0'; }
    bool isWeb() const;  // http: or https:
    bool isFile() const; // file:
};

// Whether two origins are the same: scheme, host and port alike.
bool sameOrigin(const Origin& a, const Origin& b);

struct Url {
    Origin origin;
    // From the first '/' after the authority up to '?' or '#', dot
    // segments removed; never empty ("/" at least).
    char path[URL_TEXT_SIZE] = {};
};

// Reads an absolute http:, https: or file: URL. False for every other
// scheme and for what a strict reading refuses: user-info ('@'),
// backslashes, whitespace, control or non-ASCII characters anywhere, an
// empty or percent-encoded host, characters outside letters, digits, '-'
// and '.' in a host, an empty label, an IPv4 address in any notation but
// four dotted decimals without leading zeros (0x7f.1, 2130706433 and
// 0177.0.0.1 are refused, not reinterpreted), an empty or out-of-range port,
// a file: URL with a host, and an encoded dot or separator in a file: path.
bool parseUrl(const char* text, Url& url);

// Reads an origin as a browser tells it: "scheme://host[:port]" or a whole
// URL. False when it cannot be read (the opaque origin "null" among them).
bool parseOrigin(const char* text, Origin& origin);

// Makes reference absolute against base, an absolute URL, into absolute
// (size characters). A reference with a scheme is taken as it is; a
// scheme-relative one ("//host/...") is refused, as are references with a
// backslash. False, with absolute empty, when it cannot be made or does not fit.
bool resolveUrl(const char* reference, const char* base, char* absolute, size_t size);

// Whether a link runs script in the page when opened: a javascript:,
// vbscript: or data: URL (or the older script aliases), read as browsers
// read a link: any case, leading and trailing blanks and control
// characters skipped, tabs and line breaks inside ignored.
bool isScriptUrl(const char* text);

// Writes "scheme://host[:port]" (the port only when it is not the
// scheme's default) into text (size characters); false when it does not fit.
bool originText(const Origin& origin, char* text, size_t size);
