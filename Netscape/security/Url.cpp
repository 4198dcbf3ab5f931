#include "Url.h"

#include <cstdio>
#include <cstring>

namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isAlpha(char c) {
    c = lower(c);
    return c >= 'a' && c <= 'z';
}
bool isHexDigit(char c) {
    c = lower(c);
    return isDigit(c) || (c >= 'a' && c <= 'f');
}

// The length of the scheme at the start of text ("http" of "http:..."), or
// 0 when text does not start with a scheme and its colon.
size_t schemeLength(const char* text) {
    if (!isAlpha(text[0])) return 0;
    size_t n = 1;
    while (isAlpha(text[n]) || isDigit(text[n]) || text[n] == '+' || text[n] == '-' || text[n] == '.')
        ++n;
    return text[n] == ':' ? n : 0;
}

// Refused anywhere in a URL: blanks, control and non-ASCII characters, backslashes.
bool plainText(const char* text) {
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c)
        if (*c <= 0x20 || *c >= 0x7F || *c == '\\') return false;
    return true;
}

// A host label that reads as a number to a browser's IPv4 parser: decimal
// digits, or a 0x hexadecimal number.
bool numericLabel(const char* label, size_t length) {
    if (length == 0) return false;
    size_t start = 0;
    if (length >= 2 && label[0] == '0' && lower(label[1]) == 'x') start = 2;
    for (size_t i = start; i < length; ++i)
        if (start ? !isHexDigit(label[i]) : !isDigit(label[i])) return false;
    return true;
}

// Four dotted decimal numbers of 0 to 255 without leading zeros.
bool dottedQuad(const char* host) {
    int parts = 0;
    const char* c = host;
    while (true) {
        size_t digits = 0;
        int value = 0;
        while (isDigit(c[digits])) {
            value = value * 10 + (c[digits] - '0');
            if (++digits > 3) return false;
        }
        if (digits == 0 || value > 255 || (digits > 1 && c[0] == '0')) return false;
        ++parts;
        c += digits;
        if (*c == '\0') break;
        if (*c != '.') return false;
        ++c;
    }
    return parts == 4;
}

// Checks a host of letters, digits, '-' and '.' with no empty label and
// copies it in lower case. A host whose last label is numeric is an IPv4
// address to a browser and must then be written as a plain dotted quad.
bool readHost(const char* text, size_t length, char* host) {
    if (length == 0 || length >= static_cast<size_t>(URL_HOST_SIZE)) return false;
    size_t labelStart = 0;
    for (size_t i = 0; i <= length; ++i) {
        char c = i < length ? text[i] : '.';
        if (c == '.') {
            if (i == labelStart) return false; // an empty label, a leading or trailing dot
            labelStart = i + 1;
            continue;
        }
        if (!isAlpha(c) && !isDigit(c) && c != '-') return false;
    }
    for (size_t i = 0; i < length; ++i)
        host[i] = lower(text[i]);
    host[length] = '\0';
    const char* last = strrchr(host, '.');
    last = last ? last + 1 : host;
    if (numericLabel(last, strlen(last)) && !dottedQuad(host)) return false;
    return true;
}

bool readPort(const char* text, size_t length, uint16& port) {
    if (length == 0 || length > 5) return false;
    long value = 0;
    for (size_t i = 0; i < length; ++i) {
        if (!isDigit(text[i])) return false;
        value = value * 10 + (text[i] - '0');
    }
    if (value < 1 || value > 65535) return false;
    port = static_cast<uint16>(value);
    return true;
}

uint16 defaultPort(const char* scheme) {
    return strcmp(scheme, "https") == 0 ? 443 : 80;
}

// Whether the segment [start, end) is "." or "..", dots also written %2e.
int dotCount(const char* start, const char* end) {
    int dots = 0;
    for (const char* c = start; c < end;) {
        if (*c == '.') {
            ++c;
        } else if (end - c >= 3 && c[0] == '%' && c[1] == '2' && lower(c[2]) == 'e') {
            c += 3;
        } else {
            return 0;
        }
        if (++dots > 2) return 0;
    }
    return dots;
}

// Copies the path [from, to) into out without its dot segments, as a
// browser resolves them: ".." takes away the segment before it, an empty one
// too; out has URL_TEXT_SIZE characters. In a file: path a ".." that would
// take away the drive ("/C:/..") or climb above the root is refused: browsers
// keep the drive there, and "/C:/../C:/w" is not the folder "/C:/w".
bool removeDots(const char* from, const char* to, char* out, bool file) {
    size_t length = 0; // out holds "/" and a segment for each segment kept
    const char* segment = from + 1; // from[0] is the leading '/'
    while (true) {
        const char* end = segment;
        while (end < to && *end != '/')
            ++end;
        int dots = dotCount(segment, end);
        bool last = end >= to;
        if (dots == 2) {
            size_t start = length;
            while (start > 0 && out[start - 1] != '/')
                --start;
            size_t segments = 0;
            for (size_t i = 0; i < length; ++i)
                segments += out[i] == '/';
            if (file && segments <= 1) return false;
            if (start > 0) length = start - 1; // the segment and its '/'
        }
        if (dots != 0) {
            if (last) out[length++] = '/'; // "a/.." and "a/." name the folder "a/"
        } else {
            size_t n = static_cast<size_t>(end - segment);
            if (length + n + 2 >= static_cast<size_t>(URL_TEXT_SIZE)) return false;
            out[length++] = '/';
            memcpy(out + length, segment, n);
            length += n;
        }
        if (last) break;
        segment = end + 1;
    }
    if (length == 0) out[length++] = '/';
    out[length] = '\0';
    return true;
}

// Encoded dots and separators in a file: path would let a browser walk out
// of a folder in a way a plain reading does not see.
bool plainFilePath(const char* path) {
    for (const char* c = path; (c = strchr(c, '%')) != nullptr; ++c) {
        if (!c[1] || !c[2]) return false;
        char code[3] = {c[1], lower(c[2]), '\0'};
        if (!strcmp(code, "2e") || !strcmp(code, "2f") || !strcmp(code, "5c")) return false;
    }
    return true;
}

} // namespace

bool Origin::isWeb() const {
    return !strcmp(scheme, "http") || !strcmp(scheme, "https");
}

bool Origin::isFile() const {
    return !strcmp(scheme, "file");
}

bool sameOrigin(const Origin& a, const Origin& b) {
    return a.known() && b.known() && !strcmp(a.scheme, b.scheme) && !strcmp(a.host, b.host) &&
           a.port == b.port;
}

bool parseUrl(const char* text, Url& url) {
    url = Url();
    if (!text || strlen(text) >= static_cast<size_t>(URL_TEXT_SIZE) || !plainText(text)) return false;
    size_t n = schemeLength(text);
    if (n == 0 || n >= static_cast<size_t>(URL_SCHEME_SIZE)) return false;
    char scheme[URL_SCHEME_SIZE];
    for (size_t i = 0; i < n; ++i)
        scheme[i] = lower(text[i]);
    scheme[n] = '\0';
    bool file = !strcmp(scheme, "file");
    if (!file && strcmp(scheme, "http") && strcmp(scheme, "https")) return false;
    const char* rest = text + n + 1;
    if (rest[0] != '/' || rest[1] != '/') return false;
    const char* authority = rest + 2;
    size_t authorityLength = strcspn(authority, "/?#");
    const char* pathStart = authority + authorityLength;
    if (file) {
        if (authorityLength != 0 || *pathStart != '/') return false; // only file:///path
    } else {
        if (memchr(authority, '@', authorityLength)) return false;
        const char* colon = static_cast<const char*>(memchr(authority, ':', authorityLength));
        size_t hostLength = colon ? static_cast<size_t>(colon - authority) : authorityLength;
        if (!readHost(authority, hostLength, url.origin.host)) return false;
        url.origin.port = defaultPort(scheme);
        if (colon && !readPort(colon + 1, authorityLength - hostLength - 1, url.origin.port)) return false;
    }
    snprintf(url.origin.scheme, sizeof url.origin.scheme, "%s", scheme);
    const char* pathEnd = pathStart + strcspn(pathStart, "?#");
    if (pathEnd == pathStart) {
        snprintf(url.path, sizeof url.path, "/");
    } else if (!removeDots(pathStart, pathEnd, url.path, file)) {
        return false;
    }
    if (file && !plainFilePath(url.path)) return false;
    return true;
}

bool parseOrigin(const char* text, Origin& origin) {
    origin = Origin();
    if (!text) return false;
    // A file: page's origin, however the browser spells it.
    if (strlen(text) >= 5 && !strncmp(text, "file:", 5)) {
        snprintf(origin.scheme, sizeof origin.scheme, "file");
        return true;
    }
    Url url;
    if (!parseUrl(text, url) || !url.origin.isWeb()) return false;
    origin = url.origin;
    return true;
}

bool resolveUrl(const char* reference, const char* base, char* absolute, size_t size) {
    if (size == 0) return false;
    absolute[0] = '\0';
    if (!reference || !base || strchr(reference, '\\')) return false;
    int written;
    if (schemeLength(reference)) {
        written = snprintf(absolute, size, "%s", reference);
    } else {
        Url parsed;
        if (reference[0] == '/' && reference[1] == '/') return false;
        if (!parseUrl(base, parsed)) return false;
        // The base's own text: up to its path, and up to its query or fragment.
        const char* authority = strstr(base, "//") + 2;
        size_t prefix = static_cast<size_t>(authority - base) + strcspn(authority, "/?#");
        size_t pathEnd = prefix + strcspn(base + prefix, "?#");
        size_t keep;
        const char* separator = "";
        if (reference[0] == '/') {
            keep = prefix;
        } else if (reference[0] == '?') {
            keep = pathEnd;
            if (keep == prefix) separator = "/";
        } else if (reference[0] == '#' || reference[0] == '\0') {
            keep = prefix + strcspn(base + prefix, "#");
            if (pathEnd == prefix) separator = "/";
        } else {
            // The base's folder: its path up to and with its last '/'.
            keep = pathEnd;
            while (keep > prefix && base[keep - 1] != '/')
                --keep;
            if (keep == prefix) separator = "/";
        }
        written = snprintf(absolute, size, "%.*s%s%s", static_cast<int>(keep), base, separator, reference);
    }
    if (written < 0 || static_cast<size_t>(written) >= size) {
        absolute[0] = '\0';
        return false;
    }
    return true;
}

bool isScriptUrl(const char* text) {
    if (!text) return false;
    // The scheme as a browser reads it: leading blanks and control
    // characters skipped, tabs and line breaks dropped, any case.
    const unsigned char* c = reinterpret_cast<const unsigned char*>(text);
    while (*c && *c <= 0x20)
        ++c;
    char scheme[URL_SCHEME_SIZE];
    size_t n = 0;
    for (; *c && *c != ':'; ++c) {
        if (*c == '\t' || *c == '\n' || *c == '\r') continue;
        if (n + 1 >= sizeof scheme) return false; // longer than any script scheme
        scheme[n++] = lower(static_cast<char>(*c));
    }
    if (*c != ':') return false;
    scheme[n] = '\0';
    static const char* const scripts[] = {"javascript", "vbscript", "data", "livescript", "mocha"};
    for (const char* script : scripts)
        if (!strcmp(scheme, script)) return true;
    return false;
}

bool originText(const Origin& origin, char* text, size_t size) {
    bool defaultPortOf = origin.port == defaultPort(origin.scheme);
    int written = defaultPortOf ? snprintf(text, size, "%s://%s", origin.scheme, origin.host)
                                : snprintf(text, size, "%s://%s:%u", origin.scheme, origin.host,
                                           static_cast<unsigned>(origin.port));
    return written >= 0 && static_cast<size_t>(written) < size;
}
