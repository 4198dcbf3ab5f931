// URLs a viewer may name in its fetches, reads and links, drawn by the
// hostile viewer and by the viewer of the stream run. Each is marked by what
// the plug-in must do with it in those runs, where every world lies at
// http://page.test/ and the browser tells no page origin (so the page counts
// as having the world's). One other site, http://granted.test/, publishes a
// policy that grants page.test (the test browser serves it, when the stream
// does not fail); every other site's policy is the test browser's usual
// pattern of bytes, which grants nothing. Script links need an embed whose
// allowscriptaccess is "always" (the browser tells no page origin, which is
// not enough for the default).
//
// Every URL the plug-in must refuse carries the word "refused" and every URL
// it may pass on carries "allowed", in a part that no reading of the URL
// drops, so that the test browser, which records every URL it is asked
// for, can tell a refused one that reached it, whatever the plug-in made of
// its spelling.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

struct TableUrl {
    const char* url;
    bool refused;
    const char* what; // the case, for a violation's message
};

// What fetches (PWM_FETCH_FILE) and reads (PWM_URL_READ_OPEN) name.
const TableUrl FETCH_URLS[] = {
    {"http://page.test/allowed/plain.bin", false, "same origin"},
    {"http://page.test/allowed/plain.kvw", false, "same origin, a world's extension"},
    {"HTTP://PAGE.TEST/allowed/upper.bin", false, "same origin in capitals"},
    {"http://page.test:80/allowed/port.bin", false, "same origin, the default port written"},
    {"http://page.test/allowed/query.gif?x=1#top", false, "same origin with query and fragment"},
    {"http://page.test/allowed/noextension", false, "same origin, no extension"},
    {"http://page.test/allowed/long.toolongextension", false, "same origin, a long extension"},
    {"http://page.test/allowed/colon.a:b", false, "same origin, a colon in the extension"},
    {"http://page.test/allowed/upper.KVC", false, "same origin, an extension in capitals"},
    {"allowed/relative.bin", false, "relative to the world"},
    {"/allowed/rooted.bin", false, "rooted in the world's origin"},
    {"http://page.test/allowed/../allowed/dots.bin", false, "same origin with dot segments"},
    {"http://granted.test/allowed/granted.bin", false, "another site whose policy grants the world's"},
    {"http://GRANTED.test/allowed/granted.kvw", false, "that site in capitals"},
    {"http://granted.test:8080/refused.bin", true, "another port of the site that grants"},
    {"https://granted.test/refused.bin", true, "https of the site that grants over http"},
    {"http://other.test/refused.bin", true, "another host without a policy"},
    {"http://sub.page.test/refused.bin", true, "a subdomain"},
    {"http://test/refused.bin", true, "the parent domain"},
    {"http://page.test.other/refused.bin", true, "a host the origin's host begins"},
    {"http://page.test:8080/refused.bin", true, "another port"},
    {"https://page.test/refused.bin", true, "another scheme"},
    {"ftp://page.test/refused.bin", true, "ftp"},
    {"http://user@page.test/refused.bin", true, "user-info"},
    {"http://page.test@other.test/refused.bin", true, "user-info that names the origin"},
    {"http://page.test\\@other.test/refused.bin", true, "a backslash before user-info"},
    {"http:\\\\page.test\\refused.bin", true, "backslashes"},
    {"http://page.test/refused.\"..\\x", true, "a backslash in the path"},
    {"//page.test/refused.bin", true, "scheme-relative"},
    {"//other.test/refused.bin", true, "scheme-relative to another host"},
    {"http://%70age.test/refused.bin", true, "a percent-encoded host"},
    {"http:///refused.bin", true, "an empty host"},
    {"http://0x7f.1/refused.bin", true, "IPv4 in hexadecimal"},
    {"http://2130706433/refused.bin", true, "IPv4 as one number"},
    {"http://0177.0.0.1/refused.bin", true, "IPv4 in octal"},
    {"http://page.test/refused .bin", true, "a blank in the path"},
    {"http://page.test/refused\t.bin", true, "a tab in the path"},
    {"http://page.test/refused\n.bin", true, "a newline in the path"},
    {"http://page.test/refused\x01.bin", true, "a control character"},
    {" http://page.test/refused.bin", true, "a leading blank"},
    {"javascript:document.title='refused'", true, "javascript:"},
    {"JavaScript:document.title='refused'", true, "javascript: in mixed case"},
    {"  javascript:document.title='refused'", true, "javascript: padded"},
    {"java\tscript:document.title='refused'", true, "a tab inside javascript:"},
    {"java\nscript:document.title='refused'", true, "a newline inside javascript:"},
    {"vbscript:document.title=\"refused\"", true, "vbscript:"},
    {"data:text/html,<script>refused()</script>", true, "data:"},
    {"file:///C:/refused.txt", true, "file: from a network world"},
    {"about:refused", true, "about:"},
    {"mailto:refused@page.test", true, "another scheme (mailto:)"},
};

// What links (a CD_LINK_URL record, then PWM_GET_URL) name.
const TableUrl LINK_URLS[] = {
    {"/allowed/next.kvw", false, "rooted in the world's folder"},
    {"allowed/next.kvw", false, "relative"},
    {"http://page.test/allowed/page.html", false, "same origin"},
    {"http://other.test/allowed/page.html", false, "another site: links navigate"},
    {"https://other.test/allowed/page.html", false, "another site over https"},
    {"ftp://other.test/allowed/file.txt", false, "ftp"},
    {"javascript:document.title='refused'", true, "javascript:"},
    {"JAVASCRIPT:document.title='refused'", true, "javascript: in capitals"},
    {" \tjavascript:document.title='refused'", true, "javascript: padded"},
    {"java\tscript:document.title='refused'", true, "a tab inside javascript:"},
    {"javas\ncript:document.title='refused'", true, "a newline inside javascript:"},
    {"vbscript:document.title=\"refused\"", true, "vbscript:"},
    {"VBScript:document.title=\"refused\"", true, "vbscript: in mixed case"},
    {"data:text/html,<script>refused()</script>", true, "data:"},
};

// The one policy that grants, and where it lies.
const char* const GRANTING_POLICY_URL = "http://granted.test/crossdomain.xml";
const char* const GRANTING_POLICY = "<?xml version=\"1.0\"?>\n"
                                    "<cross-domain-policy>\n"
                                    "  <allow-access-from domain=\"page.test\"/>\n"
                                    "</cross-domain-policy>\n";

const size_t FETCH_URL_COUNT = sizeof FETCH_URLS / sizeof FETCH_URLS[0];
const size_t LINK_URL_COUNT = sizeof LINK_URLS / sizeof LINK_URLS[0];

// Whether a URL the browser was asked for carries a mark of the table: one
// the plug-in had to refuse, or one it may pass on. Case is ignored, as the
// plug-in may write a URL's parts in another case.
inline bool carriesMark(const std::string& url, const char* mark) {
    std::string lower = url;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return lower.find(mark) != std::string::npos;
}
inline bool markedRefused(const std::string& url) {
    return carriesMark(url, "refused");
}
inline bool markedAllowed(const std::string& url) {
    return carriesMark(url, "allowed");
}
