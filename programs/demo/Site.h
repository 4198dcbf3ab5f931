// The demo browser's sites: folders on disk, each served as one origin. The
// first is the page's own, http://demo/, with the page at
// http://demo/index.html; others (http://maps.example/ and the like) stand
// for the other sites a page's world may name. URLs are taken against the
// page, as browsers take them, and only files inside a site's folder are
// ever served.
#pragma once

#include <string>
#include <vector>

class Site {
  public:
    // folder: a full path, without a trailing separator; served as ROOT.
    explicit Site(const std::string& folder);

    // Serves folder as another origin, host being its name (letters, digits,
    // dots and dashes): http://host/. False for a host that is not plain or
    // is served already.
    bool addOrigin(const std::string& host, const std::string& folder);
    // Serves each subfolder of folder whose name is a plain host as that
    // origin; the hosts taken, in the order found.
    std::vector<std::string> addOrigins(const std::string& folder);

    // The URL taken against the page, made plain ("." and ".." segments
    // resolved); empty when it names anything outside the sites: another
    // scheme or host, a path above a site's root, or a segment with a colon.
    std::string absolute(const std::string& url) const;
    // The file a URL names; empty when it names nothing inside a site.
    std::string file(const std::string& url) const;
    // The URL of a file inside the page's folder; empty for a file outside it.
    std::string urlOf(const std::string& path) const;

    static const char* const ORIGIN; // "http://demo", the page's origin
    static const char* const ROOT;   // "http://demo/"
    static const char* const PAGE; // "http://demo/index.html"

  private:
    struct Origin {
        std::string root;   // "http://host/"
        std::string folder; // without a trailing separator
    };
    const Origin* originOf(const std::string& url, std::string& rest) const;
    std::vector<Origin> origins; // the page's first
};
