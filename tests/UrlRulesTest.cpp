// The request gate's pure rules: the strict URL reading, relative URLs
// made absolute, script links recognised as browsers read them, and the
// policy file's parser and grants. Each table names its cases.
#include <gtest/gtest.h>

#include <string>

#include "security/Policy.h"
#include "security/Url.h"

namespace {

struct ParseCase {
    const char* url;
    bool readable;
    const char* scheme;
    const char* host;
    int port;
    const char* path;
};

const ParseCase parseCases[] = {
    {"http://x/w.kvw", true, "http", "x", 80, "/w.kvw"},
    {"HTTP://Example.COM/A/b?q#f", true, "http", "example.com", 80, "/A/b"},
    {"https://example.com", true, "https", "example.com", 443, "/"},
    {"https://example.com:8443/a", true, "https", "example.com", 8443, "/a"},
    {"http://example.com:80/a", true, "http", "example.com", 80, "/a"},
    {"http://127.0.0.1/a", true, "http", "127.0.0.1", 80, "/a"},
    {"http://x:080/a", true, "http", "x", 80, "/a"},
    {"https://x:00443/a", true, "https", "x", 443, "/a"},
    {"http://x/a/./b/../c", true, "http", "x", 80, "/a/c"},
    {"http://x/a/%2e%2E/c", true, "http", "x", 80, "/c"},
    {"http://x/../../etc", true, "http", "x", 80, "/etc"},
    {"file:///C:/worlds/a.kvw", true, "file", "", 0, "/C:/worlds/a.kvw"},
    // Refused: what cannot be read one way only.
    {"http://user@x/a", false, "", "", 0, ""},
    {"http://user:pw@x/a", false, "", "", 0, ""},
    {"http://x\\@y/a", false, "", "", 0, ""},
    {"http:\\\\x/a", false, "", "", 0, ""},
    {"http://x/a b", false, "", "", 0, ""},
    {"http://x/a\tb", false, "", "", 0, ""},
    {"http://x/a\nb", false, "", "", 0, ""},
    {" http://x/a", false, "", "", 0, ""},
    {"http://x/\x7f", false, "", "", 0, ""},
    {"http://x/\xc3\xa9", false, "", "", 0, ""},
    {"http://%78/a", false, "", "", 0, ""},
    {"http:///a", false, "", "", 0, ""},
    {"http://", false, "", "", 0, ""},
    {"http:x/a", false, "", "", 0, ""},
    {"//x/a", false, "", "", 0, ""},
    {"/a", false, "", "", 0, ""},
    {"http://x:/a", false, "", "", 0, ""},
    {"http://x:0/a", false, "", "", 0, ""},
    {"http://x:65536/a", false, "", "", 0, ""},
    {"http://x:8o/a", false, "", "", 0, ""},
    {"http://x:000080/a", false, "", "", 0, ""},
    {"http://x:-80/a", false, "", "", 0, ""},
    {"http://x:80:81/a", false, "", "", 0, ""},
    {"http://x%2ey/a", false, "", "", 0, ""},
    {"http://x\x01y/a", false, "", "", 0, ""},
    {"http:/\\x/a", false, "", "", 0, ""},
    {"http://x..y/a", false, "", "", 0, ""},
    {"http://.x/a", false, "", "", 0, ""},
    {"http://x./a", false, "", "", 0, ""},
    {"http://x_y/a", false, "", "", 0, ""},
    {"http://[::1]/a", false, "", "", 0, ""},
    {"http://0x7f.1/a", false, "", "", 0, ""},
    {"http://2130706433/a", false, "", "", 0, ""},
    {"http://0177.0.0.1/a", false, "", "", 0, ""},
    {"http://127.1/a", false, "", "", 0, ""},
    {"http://127.0.0.01/a", false, "", "", 0, ""},
    {"http://256.0.0.1/a", false, "", "", 0, ""},
    {"http://a.0x10/a", false, "", "", 0, ""},
    {"javascript:alert(1)", false, "", "", 0, ""},
    {"data:text/html,x", false, "", "", 0, ""},
    {"ftp://x/a", false, "", "", 0, ""},
    {"about:blank", false, "", "", 0, ""},
    {"file://host/C:/a", false, "", "", 0, ""},
    {"file:C:/a", false, "", "", 0, ""},
    {"file:///C:/w/%2e%2e/secret", true, "file", "", 0, "/C:/secret"},
    {"file:///C:/w/..%2fsecret", false, "", "", 0, ""},
    // ".." takes away the empty segment before it, as browsers read it.
    {"http://x/a//../b", true, "http", "x", 80, "/a/b"},
    {"http://x/a/b/..", true, "http", "x", 80, "/a/"},
    {"file:///C:/w/sub/..", true, "file", "", 0, "/C:/w/"},
    {"file:///C:/x//../w/a", true, "file", "", 0, "/C:/x/w/a"},
    // In a file: path browsers keep the drive: a ".." that would take it is refused.
    {"file:///C:/../C:/w/a", false, "", "", 0, ""},
    {"file:///c:/w/%2e%2e/%2e%2e/C:/w/a", false, "", "", 0, ""},
    {"", false, "", "", 0, ""},
};

TEST(UrlRules, StrictParse) {
    for (const ParseCase& c : parseCases) {
        SCOPED_TRACE(std::string("url \"") + c.url + "\"");
        Url url;
        bool readable = parseUrl(c.url, url);
        ASSERT_EQ(c.readable, readable);
        if (!readable) continue;
        EXPECT_STREQ(c.scheme, url.origin.scheme);
        EXPECT_STREQ(c.host, url.origin.host);
        EXPECT_EQ(c.port, url.origin.port);
        EXPECT_STREQ(c.path, url.path);
    }
    Url url;
    EXPECT_FALSE(parseUrl(nullptr, url));
    std::string longUrl = "http://x/" + std::string(URL_TEXT_SIZE, 'a');
    EXPECT_FALSE(parseUrl(longUrl.c_str(), url)) << "a URL longer than any the plug-in asks for";
}

struct OriginCase {
    const char* a;
    const char* b;
    bool same;
};

const OriginCase originCases[] = {
    {"http://x/a", "http://x/b", true},
    {"http://X/a", "http://x:80/b", true},
    {"https://x/a", "https://x:443/", true},
    {"http://x/a", "http://x:8080/a", false},
    {"http://x/a", "https://x/a", false},
    {"http://x/a", "http://y/a", false},
    {"http://x.com/a", "http://sub.x.com/a", false},
    {"http://x:443/", "https://x/", false},
};

TEST(UrlRules, OriginsComparedByParts) {
    for (const OriginCase& c : originCases) {
        SCOPED_TRACE(std::string(c.a) + " against " + c.b);
        Url a, b;
        ASSERT_TRUE(parseUrl(c.a, a));
        ASSERT_TRUE(parseUrl(c.b, b));
        EXPECT_EQ(c.same, sameOrigin(a.origin, b.origin));
    }
    Origin told;
    EXPECT_TRUE(parseOrigin("http://Site.example:8080", told));
    EXPECT_STREQ("site.example", told.host);
    EXPECT_EQ(8080, told.port);
    EXPECT_FALSE(parseOrigin("null", told)) << "an opaque origin cannot be read";
    EXPECT_TRUE(parseOrigin("file://", told));
    EXPECT_TRUE(told.isFile());
    char text[64];
    Url url;
    ASSERT_TRUE(parseUrl("https://x:8443/a", url));
    ASSERT_TRUE(originText(url.origin, text, sizeof text));
    EXPECT_STREQ("https://x:8443", text);
    ASSERT_TRUE(parseUrl("https://x:443/a", url));
    ASSERT_TRUE(originText(url.origin, text, sizeof text));
    EXPECT_STREQ("https://x", text);
}

struct ResolveCase {
    const char* reference;
    const char* base;
    const char* absolute; // null: refused
};

const ResolveCase resolveCases[] = {
    {"t.gif", "http://x/dir/w.kvw", "http://x/dir/t.gif"},
    {"sub/t.gif", "http://x/dir/w.kvw?v=1", "http://x/dir/sub/t.gif"},
    {"../t.gif", "http://x/dir/w.kvw", "http://x/dir/../t.gif"},
    {"/t.gif", "http://x:8080/dir/w.kvw", "http://x:8080/t.gif"},
    {"?q=2", "http://x/dir/w.kvw?q=1", "http://x/dir/w.kvw?q=2"},
    {"#part", "http://x/dir/w.kvw#old", "http://x/dir/w.kvw#part"},
    {"t.gif", "http://x", "http://x/t.gif"},
    {"https://y/t.gif", "http://x/dir/w.kvw", "https://y/t.gif"},
    {"data.bin", "file:///C:/worlds/w.kvw", "file:///C:/worlds/data.bin"},
    {"//y/t.gif", "http://x/dir/w.kvw", nullptr},
    {"\\t.gif", "http://x/dir/w.kvw", nullptr},
    {"sub\\t.gif", "http://x/dir/w.kvw", nullptr},
    {"t.gif", "not a url", nullptr},
    {"t.gif", "", nullptr},
};

TEST(UrlRules, RelativeUrlsMadeAbsoluteAgainstTheWorld) {
    for (const ResolveCase& c : resolveCases) {
        SCOPED_TRACE(std::string(c.reference) + " against " + c.base);
        char absolute[URL_TEXT_SIZE];
        bool made = resolveUrl(c.reference, c.base, absolute, sizeof absolute);
        EXPECT_EQ(c.absolute != nullptr, made);
        EXPECT_STREQ(c.absolute ? c.absolute : "", absolute);
    }
    char small[16];
    EXPECT_FALSE(resolveUrl("a-long-name.gif", "http://x/dir/w.kvw", small, sizeof small));
    EXPECT_STREQ("", small) << "a URL that does not fit is not cut into another";
}

struct ScriptCase {
    const char* url;
    bool script;
};

const ScriptCase scriptCases[] = {
    {"javascript:alert(1)", true},
    {"JavaScript:alert(1)", true},
    {"  javascript:alert(1)", true},
    {"\x01\x1f javascript:alert(1)", true},
    {"java\tscript:alert(1)", true},
    {"java\nscript:alert(1)", true},
    {"java\rscript:alert(1)", true},
    {"vbscript:msgbox", true},
    {"VBScript:msgbox", true},
    {"data:text/html,<script>1</script>", true},
    {"DATA:text/html,x", true},
    {"livescript:1", true},
    {"mocha:1", true},
    {"http://x/javascript:1", false},
    {"/javascript:1", false},
    {"next.kvw", false},
    {"https://x/a", false},
    {"ftp://x/a", false},
    {"java script:1", false},
    {"", false},
};

TEST(UrlRules, ScriptLinksAsBrowsersReadThem) {
    for (const ScriptCase& c : scriptCases) {
        SCOPED_TRACE(std::string("link \"") + c.url + "\"");
        EXPECT_EQ(c.script, isScriptUrl(c.url));
    }
    EXPECT_FALSE(isScriptUrl(nullptr));
}

struct PolicyCase {
    const char* name;
    std::string text;
    bool readable;
    const char* site;
    const char* requester;
    bool granted;
};

const char* const DECLARATION = "<?xml version=\"1.0\"?>\n";
const char* const DOCTYPE =
    "<!DOCTYPE cross-domain-policy SYSTEM \"http://www.adobe.com/xml/dtds/cross-domain-policy.dtd\">\n";

std::string policyOf(const std::string& entries) {
    return std::string(DECLARATION) + DOCTYPE + "<cross-domain-policy>\n" + entries +
           "</cross-domain-policy>\n";
}

const PolicyCase policyCases[] = {
    {"exact domain", policyOf("<allow-access-from domain=\"page.example\"/>"), true, "http://data.example",
     "http://page.example", true},
    {"exact domain, any case", policyOf("<allow-access-from domain=\"Page.Example\" />"), true,
     "http://data.example", "http://PAGE.example:8080", true},
    {"another domain", policyOf("<allow-access-from domain=\"page.example\"/>"), true, "http://data.example",
     "http://evil.example", false},
    {"star", policyOf("<allow-access-from domain=\"*\"/>"), true, "http://data.example", "http://any.where",
     true},
    {"wildcard subdomain", policyOf("<allow-access-from domain=\"*.example.com\"/>"), true,
     "http://data.test", "http://a.b.example.com", true},
    {"wildcard, the domain itself", policyOf("<allow-access-from domain=\"*.example.com\"/>"), true,
     "http://data.test", "http://example.com", true},
    {"wildcard, a look-alike", policyOf("<allow-access-from domain=\"*.example.com\"/>"), true,
     "http://data.test", "http://badexample.com", false},
    {"https requester, http site", policyOf("<allow-access-from domain=\"*\"/>"), true, "http://data.example",
     "https://page.example", false},
    {"https requester, http site, secure false",
     policyOf("<allow-access-from domain=\"*\" secure=\"false\"/>"), true, "http://data.example",
     "https://page.example", true},
    {"http requester, https site", policyOf("<allow-access-from domain=\"*\"/>"), true,
     "https://data.example", "http://page.example", true},
    {"site control none",
     policyOf("<site-control permitted-cross-domain-policies=\"none\"/>"
              "<allow-access-from domain=\"*\"/>"),
     true, "http://data.example", "http://page.example", false},
    {"comments and single quotes",
     "<!-- c --><cross-domain-policy><!-- d --><allow-access-from domain='*' "
     "to-ports='80'/></cross-domain-policy>",
     true, "http://data.example", "http://page.example", true},
    {"empty policy", "<cross-domain-policy/>", true, "http://data.example", "http://page.example", false},
    {"grant only inside a comment",
     policyOf("<!-- <allow-access-from domain=\"*\"/> -->"
              "<allow-access-from domain=\"page.example\"/>"),
     true, "http://data.example", "http://evil.example", false},
    {"byte order mark", "\xEF\xBB\xBF" + policyOf("<allow-access-from domain=\"*\"/>"), true,
     "http://data.example", "http://page.example", true},
    {"attributes in another order", policyOf("<allow-access-from secure='false'\tdomain=\"*.page.example\"/>"),
     true, "http://data.example", "https://a.page.example", true},
    // Malformed: grants nothing.
    {"not closed", "<cross-domain-policy><allow-access-from domain=\"*\"/>", false, nullptr, nullptr, false},
    {"unknown element", policyOf("<allow-everything/><allow-access-from domain=\"*\"/>"), false, nullptr,
     nullptr, false},
    {"text inside", policyOf("hello<allow-access-from domain=\"*\"/>"), false, nullptr, nullptr, false},
    {"entity in a value", policyOf("<allow-access-from domain=\"&amp;\"/>"), false, nullptr, nullptr, false},
    {"unquoted value", policyOf("<allow-access-from domain=*/>"), false, nullptr, nullptr, false},
    {"no domain", policyOf("<allow-access-from secure=\"false\"/>"), false, nullptr, nullptr, false},
    {"two domains", policyOf("<allow-access-from domain=\"a\" domain=\"*\"/>"), false, nullptr, nullptr,
     false},
    {"bad domain", policyOf("<allow-access-from domain=\"a b\"/>"), false, nullptr, nullptr, false},
    {"user info domain", policyOf("<allow-access-from domain=\"x@y\"/>"), false, nullptr, nullptr, false},
    {"bad secure", policyOf("<allow-access-from domain=\"*\" secure=\"maybe\"/>"), false, nullptr, nullptr,
     false},
    {"internal subset", "<!DOCTYPE x [<!ENTITY a \"b\">]><cross-domain-policy/>", false, nullptr, nullptr,
     false},
    {"other root", "<policy><allow-access-from domain=\"*\"/></policy>", false, nullptr, nullptr, false},
    {"trailing junk", "<cross-domain-policy/>junk", false, nullptr, nullptr, false},
    {"html page", "<html><body>not found</body></html>", false, nullptr, nullptr, false},
    {"CDATA", policyOf("<![CDATA[<allow-access-from domain=\"*\"/>]]>"), false, nullptr, nullptr, false},
    {"nested element", policyOf("<allow-access-from domain=\"*\"><x/></allow-access-from>"), false, nullptr,
     nullptr, false},
    {"element in another case", policyOf("<Allow-Access-From domain=\"*\"/>"), false, nullptr, nullptr,
     false},
    {"UTF-16", std::string("\xFF\xFE<\0c\0r\0o\0s\0s\0", 14), false, nullptr, nullptr, false},
    {"domain with a port", policyOf("<allow-access-from domain=\"page.example:80\"/>"), false, nullptr,
     nullptr, false},
    {"wildcard over an address", policyOf("<allow-access-from domain=\"*.0.0.1\"/>"), false, nullptr,
     nullptr, false},
    {"empty file", "", false, nullptr, nullptr, false},
};

TEST(UrlRules, PolicyFiles) {
    for (const PolicyCase& c : policyCases) {
        SCOPED_TRACE(c.name);
        SitePolicy policy;
        bool readable = parsePolicy(c.text.data(), c.text.size(), policy);
        ASSERT_EQ(c.readable, readable);
        if (!readable) {
            EXPECT_EQ(0, policy.grantCount) << "a malformed policy grants nothing";
            continue;
        }
        Origin site, requester;
        ASSERT_TRUE(parseOrigin(c.site, site));
        ASSERT_TRUE(parseOrigin(c.requester, requester));
        EXPECT_EQ(c.granted, policyGrants(policy, site, requester));
    }
}

TEST(UrlRules, PolicyBounds) {
    SitePolicy policy;
    std::string entries;
    for (int i = 0; i < POLICY_MAX_GRANTS; ++i)
        entries += "<allow-access-from domain=\"h" + std::to_string(i) + ".example\"/>";
    std::string full = policyOf(entries);
    EXPECT_TRUE(parsePolicy(full.data(), full.size(), policy));
    EXPECT_EQ(POLICY_MAX_GRANTS, policy.grantCount);
    std::string tooMany = policyOf(entries + "<allow-access-from domain=\"*\"/>");
    EXPECT_FALSE(parsePolicy(tooMany.data(), tooMany.size(), policy)) << "more entries than are kept";

    std::string padded = policyOf("<allow-access-from domain=\"*\"/>");
    padded.insert(padded.find("<cross"), POLICY_MAX_BYTES - padded.size(), ' ');
    EXPECT_EQ(POLICY_MAX_BYTES, padded.size());
    EXPECT_TRUE(parsePolicy(padded.data(), padded.size(), policy)) << "exactly 64 KiB is taken";
    padded.insert(0, " ");
    EXPECT_FALSE(parsePolicy(padded.data(), padded.size(), policy)) << "one byte more is not";
    std::string withZero = policyOf("<allow-access-from domain=\"*\"/>");
    withZero[5] = '\0';
    EXPECT_FALSE(parsePolicy(withZero.data(), withZero.size(), policy));
}

} // namespace
