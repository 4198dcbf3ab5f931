// The demo browser's one site: a folder on disk served as http://demo/, with
// the page at http://demo/index.html. URLs are taken against the page, as
// browsers take them, and only files inside the folder are ever served.
#pragma once

#include <string>

class Site {
  public:
    // folder: a full path, without a trailing separator.
    explicit Site(const std::string& folder);

    // The URL taken against the page, made plain ("." and ".." segments
    // resolved); empty when it names anything outside the site: another
    // scheme or host, a path above the site's root, or a segment with a colon.
    std::string absolute(const std::string& url) const;
    // The file a URL names; empty when it names nothing inside the site.
    std::string file(const std::string& url) const;
    // The URL of a file inside the folder; empty for a file outside it.
    std::string urlOf(const std::string& path) const;

    static const char* const ROOT; // "http://demo/"
    static const char* const PAGE; // "http://demo/index.html"

  private:
    std::string folder;
};
