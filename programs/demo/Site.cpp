#include "Site.h"

#include <windows.h>

#include <cctype>

const char* const Site::ORIGIN = "http://demo";
const char* const Site::ROOT = "http://demo/";
const char* const Site::PAGE = "http://demo/index.html";

namespace {

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (tolower(static_cast<unsigned char>(text[i])) != tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool hasScheme(const std::string& url) {
    size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !isalpha(static_cast<unsigned char>(url[0])))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        char c = url[i];
        if (!isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// A host name as the sites are named: letters, digits, dots and dashes.
bool plainHost(const std::string& host) {
    if (host.empty() || host[0] == '.' || host.back() == '.') return false;
    for (char c : host)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
    return true;
}

// The path segments after the root, "." and ".." resolved; false when the
// path climbs above the root or a segment holds a colon (a drive, a stream).
bool segments(const std::string& path, std::vector<std::string>& out) {
    std::string segment;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/' && path[i] != '\\') {
            segment += path[i];
            continue;
        }
        if (segment == "..") {
            if (out.empty()) return false;
            out.pop_back();
        } else if (!segment.empty() && segment != ".") {
            if (segment.find(':') != std::string::npos) return false;
            out.push_back(segment);
        }
        segment.clear();
    }
    return true;
}

std::string fullPath(const std::string& path) {
    char full[MAX_PATH * 2];
    DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return length && length < sizeof full ? full : path;
}

std::string withoutTrailingSeparators(std::string folder) {
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    return folder;
}

} // namespace

Site::Site(const std::string& folder) {
    origins.push_back({ROOT, withoutTrailingSeparators(fullPath(folder))});
}

bool Site::addOrigin(const std::string& host, const std::string& folder) {
    if (!plainHost(host)) return false;
    std::string root = "http://" + host + "/";
    for (const Origin& origin : origins)
        if (startsWithNoCase(origin.root, root) && origin.root.size() == root.size()) return false;
    for (char& c : root)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    origins.push_back({root, withoutTrailingSeparators(fullPath(folder))});
    return true;
}

std::vector<std::string> Site::addOrigins(const std::string& folder) {
    std::vector<std::string> hosts;
    std::string base = withoutTrailingSeparators(folder);
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((base + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return hosts;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        if (addOrigin(found.cFileName, base + "\\" + found.cFileName)) hosts.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return hosts;
}

// The origin a URL names and the rest of its path after the root; null for
// none of the sites.
const Site::Origin* Site::originOf(const std::string& url, std::string& rest) const {
    rest = url.substr(0, url.find_first_of("?#"));
    const std::string page = PAGE;
    if (hasScheme(rest) || rest.compare(0, 2, "//") == 0 || rest.compare(0, 2, "\\\\") == 0) {
        bool schemeRelative = !hasScheme(rest);
        for (const Origin& origin : origins) {
            // "//host/..." takes the page's scheme, http.
            std::string root = schemeRelative ? origin.root.substr(5) : origin.root;
            if (!startsWithNoCase(rest, root)) continue;
            rest = rest.substr(root.size());
            return &origin;
        }
        return nullptr;
    }
    if (!rest.empty() && (rest[0] == '/' || rest[0] == '\\'))
        rest = rest.substr(1);
    else // relative to the page's folder
        rest = page.substr(origins[0].root.size(), page.find_last_of('/') + 1 - origins[0].root.size()) + rest;
    return &origins[0];
}

std::string Site::absolute(const std::string& url) const {
    std::string rest;
    const Origin* origin = originOf(url, rest);
    std::vector<std::string> parts;
    if (!origin || !segments(rest, parts)) return "";
    std::string result = origin->root;
    for (size_t i = 0; i < parts.size(); ++i)
        result += (i ? "/" : "") + parts[i];
    return result;
}

std::string Site::file(const std::string& url) const {
    std::string plain = absolute(url), rest;
    if (plain.empty()) return "";
    const Origin* origin = originOf(plain, rest);
    std::vector<std::string> parts;
    segments(rest, parts);
    if (parts.empty()) return "";
    std::string path = origin->folder;
    for (const std::string& part : parts)
        path += "\\" + part;
    return path;
}

std::string Site::urlOf(const std::string& path) const {
    std::string full = fullPath(path);
    const std::string& folder = origins[0].folder;
    if (!startsWithNoCase(full, folder + "\\")) return "";
    std::string rest = full.substr(folder.size() + 1);
    for (char& c : rest)
        if (c == '\\') c = '/';
    return absolute("/" + rest);
}
