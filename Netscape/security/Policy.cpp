#include "Policy.h"

#include <cstdio>
#include <cstring>

namespace {

const int NAME_SIZE = 64;
const int VALUE_SIZE = 256;

class PolicyReader {
  public:
    PolicyReader(const char* text, size_t length) : at(text), end(text + length) {}

    bool read(SitePolicy& policy) {
        policy = SitePolicy();
        skipBlanks();
        if (startsWith("\xEF\xBB\xBF")) at += 3; // a UTF-8 byte order mark
        skipBlanks();
        if (startsWith("<?xml") && !skipPast("?>")) return false;
        if (!skipMisc()) return false;
        if (startsWith("<!DOCTYPE")) {
            // No internal subset: its entities could say anything.
            const char* close = find(">");
            if (!close || memchr(at, '[', static_cast<size_t>(close - at))) return false;
            at = close + 1;
            if (!skipMisc()) return false;
        }
        if (!startsWith("<cross-domain-policy")) return false;
        at += strlen("<cross-domain-policy");
        skipBlanks();
        if (startsWith("/>")) {
            at += 2;
            return skipMisc() && at == end;
        }
        if (!take('>')) return false;
        bool none = false;
        while (true) {
            if (!skipMisc()) return false;
            if (startsWith("</")) break;
            if (!readEntry(policy, none)) return false;
        }
        at += 2;
        if (!takeWord("cross-domain-policy")) return false;
        skipBlanks();
        if (!take('>') || !skipMisc() || at != end) return false;
        if (none) policy.grantCount = 0;
        return true;
    }

  private:
    bool readEntry(SitePolicy& policy, bool& none) {
        if (!take('<')) return false;
        char element[NAME_SIZE];
        if (!readName(element)) return false;
        bool access = !strcmp(element, "allow-access-from");
        bool control = !strcmp(element, "site-control");
        if (!access && !control && strcmp(element, "allow-http-request-headers-from")) return false;
        PolicyGrant grant;
        bool domainSeen = false;
        while (true) {
            bool blank = skipBlanks();
            if (startsWith("/>")) {
                at += 2;
                break;
            }
            if (!blank) return false;
            char name[NAME_SIZE], value[VALUE_SIZE];
            if (!readAttribute(name, value)) return false;
            if (access && !strcmp(name, "domain")) {
                if (domainSeen || !validDomain(value)) return false;
                domainSeen = true;
                snprintf(grant.domain, sizeof grant.domain, "%s", value);
            } else if (access && !strcmp(name, "secure")) {
                if (strcmp(value, "true") && strcmp(value, "false")) return false;
                grant.secureOnly = !strcmp(value, "true");
            } else if (control && !strcmp(name, "permitted-cross-domain-policies")) {
                none = !strcmp(value, "none");
            }
        }
        if (access) {
            if (!domainSeen || policy.grantCount >= POLICY_MAX_GRANTS) return false;
            policy.grants[policy.grantCount++] = grant;
        }
        return true;
    }

    // A domain pattern: "*", "*." and a host, or a host, in lower case.
    static bool validDomain(char* value) {
        for (char* c = value; *c; ++c)
            if (*c >= 'A' && *c <= 'Z') *c = static_cast<char>(*c - 'A' + 'a');
        if (!strcmp(value, "*")) return true;
        const char* host = !strncmp(value, "*.", 2) ? value + 2 : value;
        char url[URL_HOST_SIZE + 16];
        int written = snprintf(url, sizeof url, "http://%s/", host);
        Url parsed;
        return written > 0 && static_cast<size_t>(written) < sizeof url && parseUrl(url, parsed) &&
               !strcmp(parsed.origin.host, host);
    }

    bool readAttribute(char* name, char* value) {
        if (!readName(name)) return false;
        skipBlanks();
        if (!take('=')) return false;
        skipBlanks();
        if (at >= end || (*at != '"' && *at != '\'')) return false;
        char quote = *at++;
        size_t n = 0;
        while (at < end && *at != quote) {
            // No markup or references inside a value.
            if (*at == '<' || *at == '&' || static_cast<unsigned char>(*at) < 0x20) return false;
            if (n + 1 >= static_cast<size_t>(VALUE_SIZE)) return false;
            value[n++] = *at++;
        }
        if (at >= end) return false;
        ++at;
        value[n] = '\0';
        return true;
    }

    bool readName(char* name) {
        size_t n = 0;
        while (at < end && ((*at >= 'a' && *at <= 'z') || (*at >= 'A' && *at <= 'Z') ||
                            (*at >= '0' && *at <= '9') || *at == '-' || *at == '_')) {
            if (n + 1 >= static_cast<size_t>(NAME_SIZE)) return false;
            name[n++] = *at++;
        }
        name[n] = '\0';
        return n > 0;
    }

    bool takeWord(const char* word) {
        if (!startsWith(word)) return false;
        at += strlen(word);
        return true;
    }
    bool take(char c) {
        if (at >= end || *at != c) return false;
        ++at;
        return true;
    }
    bool skipBlanks() {
        const char* start = at;
        while (at < end && (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n'))
            ++at;
        return at != start;
    }
    // Blanks and comments.
    bool skipMisc() {
        while (true) {
            skipBlanks();
            if (!startsWith("<!--")) return true;
            if (!skipPast("-->")) return false;
        }
    }
    bool startsWith(const char* text) const {
        size_t n = strlen(text);
        return static_cast<size_t>(end - at) >= n && !memcmp(at, text, n);
    }
    const char* find(const char* text) const {
        size_t n = strlen(text);
        for (const char* c = at; static_cast<size_t>(end - c) >= n; ++c)
            if (!memcmp(c, text, n)) return c;
        return nullptr;
    }
    bool skipPast(const char* text) {
        const char* found = find(text);
        if (!found) return false;
        at = found + strlen(text);
        return true;
    }

    const char* at;
    const char* end;
};

bool domainMatches(const char* pattern, const char* host) {
    if (!strcmp(pattern, "*")) return true;
    if (strncmp(pattern, "*.", 2)) return !strcmp(pattern, host);
    // "*.example.com": example.com itself and every name below it.
    const char* suffix = pattern + 2;
    size_t hostLength = strlen(host), suffixLength = strlen(suffix);
    if (!strcmp(host, suffix)) return true;
    return hostLength > suffixLength && host[hostLength - suffixLength - 1] == '.' &&
           !strcmp(host + hostLength - suffixLength, suffix);
}

} // namespace

bool parsePolicy(const char* text, size_t length, SitePolicy& policy) {
    if (!text || length > POLICY_MAX_BYTES || memchr(text, '\0', length)) {
        policy = SitePolicy();
        return false;
    }
    PolicyReader reader(text, length);
    if (reader.read(policy)) return true;
    policy = SitePolicy();
    return false;
}

bool policyGrants(const SitePolicy& policy, const Origin& site, const Origin& requester) {
    if (!site.isWeb() || !requester.isWeb()) return false;
    bool downgrade = !strcmp(requester.scheme, "https") && !strcmp(site.scheme, "http");
    for (int i = 0; i < policy.grantCount; ++i) {
        const PolicyGrant& grant = policy.grants[i];
        if (downgrade && grant.secureOnly) continue;
        if (domainMatches(grant.domain, requester.host)) return true;
    }
    return false;
}
