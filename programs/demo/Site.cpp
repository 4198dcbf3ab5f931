#include "Site.h"

#include <windows.h>

#include <cctype>
#include <vector>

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

} // namespace

Site::Site(const std::string& folder) : folder(fullPath(folder)) {
    while (!this->folder.empty() && (this->folder.back() == '\\' || this->folder.back() == '/'))
        this->folder.pop_back();
}

std::string Site::absolute(const std::string& url) const {
    std::string rest = url.substr(0, url.find_first_of("?#"));
    const std::string root = ROOT, page = PAGE;
    if (hasScheme(rest)) {
        if (!startsWithNoCase(rest, root)) return "";
        rest = rest.substr(root.size());
    } else if (rest.compare(0, 2, "//") == 0 || rest.compare(0, 2, "\\\\") == 0) {
        if (!startsWithNoCase(rest, "//demo/")) return "";
        rest = rest.substr(7);
    } else if (!rest.empty() && (rest[0] == '/' || rest[0] == '\\')) {
        rest = rest.substr(1);
    } else {
        // Relative to the page's folder.
        rest = page.substr(root.size(), page.find_last_of('/') + 1 - root.size()) + rest;
    }
    std::vector<std::string> parts;
    if (!segments(rest, parts)) return "";
    std::string result = root;
    for (size_t i = 0; i < parts.size(); ++i)
        result += (i ? "/" : "") + parts[i];
    return result;
}

std::string Site::file(const std::string& url) const {
    std::string plain = absolute(url);
    if (plain.empty()) return "";
    std::vector<std::string> parts;
    segments(plain.substr(std::string(ROOT).size()), parts);
    if (parts.empty()) return "";
    std::string path = folder;
    for (const std::string& part : parts)
        path += "\\" + part;
    return path;
}

std::string Site::urlOf(const std::string& path) const {
    std::string full = fullPath(path);
    if (!startsWithNoCase(full, folder + "\\")) return "";
    std::string rest = full.substr(folder.size() + 1);
    for (char& c : rest)
        if (c == '\\') c = '/';
    return absolute("/" + rest);
}
