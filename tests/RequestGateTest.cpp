// The viewer's requests through the request gate, end to end: the embed's
// world arrives from a URL of one origin, the page is of the origin the
// browser tells (or none), and the test browser serves two and more
// origins with their policies and redirects as real browsers do. Each case
// names what the viewer asks for and whether the browser may hear of it.
#include <cstring>
#include <string>
#include <vector>

#include "EmbedFixture.h"
#include "RealBrowser.h"
#include "viewer/Links.h"
#include "viewer/protocol.h"

namespace {

enum Outcome {
    ALLOWED,          // asked of the browser and served
    REFUSED,          // the browser never hears of it
    REFUSED_AT_FINAL, // asked, but its stream's final URL leaves the rules: nothing is stored
};

const char* outcomeName(Outcome outcome) {
    return outcome == ALLOWED ? "allowed" : outcome == REFUSED ? "refused" : "refused at its final URL";
}

const char* const DATA = "DATA";

std::string policyGranting(const std::string& entries) {
    return "<?xml version=\"1.0\"?>\n<cross-domain-policy>\n" + entries + "\n</cross-domain-policy>\n";
}

// One embed of a page whose world's stream has opened from worldUrl (and
// stays open, so no viewer starts); the viewer's window is a recording one.
class GatedEmbed {
  public:
    GatedEmbed(BrowserHost& host, const std::string& worldUrl, const char* scriptAccess = nullptr)
        : host(host) {
        char name[] = "allowScriptAccess";
        char* names[] = {name};
        char* values[] = {const_cast<char*>(scriptAccess)};
        EXPECT_EQ(NPERR_NO_ERROR,
                  NPP_New(nullptr, &npp, NP_EMBED, scriptAccess ? 1 : 0, names, values, nullptr));
        plugin().viewerWindow = viewer.window;
        if (!worldUrl.empty()) world = host.openStream(&npp, worldUrl, nullptr, false, 1000);
    }
    ~GatedEmbed() {
        host.destroyInstance(&npp);
        pumpMessages();
        for (const ReceivedMessage& m : viewer.log)
            if (m.message == VWM_FETCH_DONE) GlobalDeleteAtom(static_cast<ATOM>(m.wParam));
    }
    PluginInstance& plugin() { return *static_cast<PluginInstance*>(npp.pdata); }

    LRESULT withAtom(UINT message, const std::string& text, LPARAM lParam) {
        ATOM atom = GlobalAddAtomA(text.c_str());
        BOOL handled = TRUE;
        LRESULT result = message == PWM_FETCH_FILE ? plugin().onFetchFile(message, atom, lParam, handled)
                                                   : plugin().onUrlReadOpen(message, atom, lParam, handled);
        GlobalDeleteAtom(atom);
        return result;
    }
    // Fetches url; answers whether the viewer heard VWM_FETCH_DONE (true)
    // or VWM_FETCH_FAILED (false) for it, and fills path with the file's.
    bool fetch(const std::string& url, std::string& path, std::string& problem) {
        withAtom(PWM_FETCH_FILE, url, 77);
        host.deliverPending();
        pumpMessages();
        int done = 0, failed = 0;
        for (const ReceivedMessage& m : viewer.log) {
            if (m.message == VWM_FETCH_FAILED) {
                ++failed;
                if (m.wParam != 2 || m.lParam != 77)
                    problem = "a failure notice of another reason or request";
            } else if (m.message == VWM_FETCH_DONE) {
                ++done;
                char name[256] = {};
                GlobalGetAtomNameA(static_cast<ATOM>(m.wParam), name, sizeof name);
                GlobalDeleteAtom(static_cast<ATOM>(m.wParam));
                path = name;
            }
        }
        viewer.log.clear();
        if (done + failed != 1) problem = "not exactly one notice for the fetch";
        return done == 1;
    }
    // Opens a read of url and takes its first byte once the browser is done: -1 when it ended empty.
    int32 readFirstByte(const std::string& url) {
        int32 id = static_cast<int32>(withAtom(PWM_URL_READ_OPEN, url, 0));
        host.deliverPending();
        BOOL handled = TRUE;
        return static_cast<int32>(plugin().onUrlReadByte(PWM_URL_READ_BYTE, 0, id, handled));
    }
    // Opens the stored link as the viewer's PWM_GET_URL does; answers the result.
    LRESULT openLink(const char* link) {
        snprintf(g_linkUrl, LINK_URL_SIZE, "%s", link);
        g_linkTarget[0] = '\0';
        BOOL handled = TRUE;
        return plugin().onGetUrl(PWM_GET_URL, 0, 0, handled);
    }

    BrowserHost& host;
    _NPP npp = {};
    NPStream* world = nullptr;
    RecordingWindow viewer{nullptr, 10, 10, false};
};

class RequestGateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        module.host.behaveLikeRealBrowser(&module.table, Delivery::AT_ONCE);
        const char* sites[] = {"http://page.test",     "http://page.test:8080", "https://page.test",
                               "http://sub.page.test", "http://other.test",     "http://grant.test",
                               "http://wild.test",     "http://httponly.test",  "https://secure.test",
                               "http://broken.test",   "http://big.test",       "http://moved.test",
                               "http://worlds.test",   "http://hub.test",       "https://page.test:8443"};
        for (const char* site : sites)
            module.host.resources[std::string(site) + "/d.txt"].bytes = DATA;
        auto& r = module.host.resources;
        r["HTTP://Page.Test:80/d.txt"].bytes = DATA; // as the world spells it
        r["http://grant.test/crossdomain.xml"].bytes =
            policyGranting("<allow-access-from domain=\"page.test\"/>");
        r["http://wild.test/crossdomain.xml"].bytes =
            policyGranting("<allow-access-from domain=\"*.test\"/>");
        r["http://httponly.test/crossdomain.xml"].bytes = policyGranting("<allow-access-from domain=\"*\"/>");
        r["http://broken.test/crossdomain.xml"].bytes =
            "<cross-domain-policy><allow-access-from domain=\"*\">";
        std::string big = policyGranting("<allow-access-from domain=\"*\"/>");
        big.insert(big.find("<cross"), POLICY_MAX_BYTES + 1 - big.size(), ' ');
        r["http://big.test/crossdomain.xml"].bytes = big;
        r["http://big.test/crossdomain.xml"].announced = false; // found too large only as it arrives
        r["http://huge.test/crossdomain.xml"].bytes = big;      // announced: refused as its stream opens
        r["http://huge.test/d.txt"].bytes = DATA;
        // A policy cut off by the network, its length unannounced, grants nothing either, even
        // when what arrived reads well (all but its last line break).
        Resource& cut = r["http://cut.test/crossdomain.xml"];
        cut.bytes = policyGranting("<allow-access-from domain=\"*\"/>");
        cut.announced = false;
        cut.cut = cut.bytes.size() - 1;
        r["http://cut.test/d.txt"].bytes = DATA;
        module.host.redirects["http://moved.test/crossdomain.xml"] = "http://wild.test/crossdomain.xml";
        r["http://worlds.test/crossdomain.xml"].bytes =
            policyGranting("<allow-access-from domain=\"hub.test\"/>");
        r["http://hub.test/crossdomain.xml"].bytes =
            policyGranting("<allow-access-from domain=\"worlds.test\"/>");
        // The same site's data moved within the site, and away from it.
        module.host.redirects["http://page.test/here.txt"] = "http://page.test/d.txt";
        module.host.redirects["http://page.test/away.txt"] = "http://other.test/d.txt";
        module.host.redirects["http://page.test/granted.txt"] = "http://grant.test/d.txt";
        // Local files.
        r["file:///C:/worlds/data.bin"].bytes = DATA;
        r["file:///C:/Worlds/sub/more.bin"].bytes = DATA; // folders compared without regard to case
        r["file:///C:/secret.txt"].bytes = DATA;
        r["file:///C:/other/x.bin"].bytes = DATA;
        r["file:///C:/other/worlds/x.bin"].bytes = DATA;
        // The browser takes the dot segments out: ".." takes away the empty segment before it.
        module.host.redirects["file:///C:/worlds/sub//../data.bin"] = "file:///C:/worlds/sub/data.bin";
        r["file:///C:/worlds/sub/data.bin"].bytes = DATA;
    }
    void TearDown() override {
        EXPECT_TRUE(module.host.script.faults.empty()) << module.host.script.faults.front();
        EXPECT_TRUE(module.host.allocations.empty()) << "browser memory the plug-in did not free";
    }

    // A browser of today, with the scripting objects.
    StartedModule module{27};
    TestFolder folder;
};

struct GateCase {
    const char* name;
    const char* world; // the world stream's final URL
    const char* page;  // the origin the browser tells; null: it tells none
    const char* url;   // what the world asks for
    Outcome outcome;
    const char* asked; // the URL the browser is asked for when it is asked
};

const GateCase gateCases[] = {
    {"same origin", "http://page.test/w.kvw", nullptr, "http://page.test/d.txt", ALLOWED,
     "http://page.test/d.txt"},
    {"same origin, page told", "http://page.test/w.kvw", "http://page.test", "http://page.test/d.txt",
     ALLOWED, "http://page.test/d.txt"},
    {"same origin, other spelling", "http://page.test/w.kvw", nullptr, "HTTP://Page.Test:80/d.txt", ALLOWED,
     "HTTP://Page.Test:80/d.txt"},
    {"relative to the world", "http://page.test/w.kvw", nullptr, "d.txt", ALLOWED, "http://page.test/d.txt"},
    {"other port", "http://page.test/w.kvw", nullptr, "http://page.test:8080/d.txt", REFUSED, nullptr},
    {"other scheme", "http://page.test/w.kvw", nullptr, "https://page.test/d.txt", REFUSED, nullptr},
    {"subdomain", "http://page.test/w.kvw", nullptr, "http://sub.page.test/d.txt", REFUSED, nullptr},
    {"other host", "http://page.test/w.kvw", nullptr, "http://other.test/d.txt", REFUSED, nullptr},
    {"user info", "http://page.test/w.kvw", nullptr, "http://user@page.test/d.txt", REFUSED, nullptr},
    {"user info hiding the host", "http://page.test/w.kvw", nullptr, "http://page.test@other.test/d.txt",
     REFUSED, nullptr},
    {"backslash", "http://page.test/w.kvw", nullptr, "http://other.test\\@page.test/d.txt", REFUSED, nullptr},
    {"backslash relative", "http://page.test/w.kvw", nullptr, "\\\\other.test\\d.txt", REFUSED, nullptr},
    {"scheme-relative", "http://page.test/w.kvw", nullptr, "//other.test/d.txt", REFUSED, nullptr},
    {"percent-encoded host", "http://page.test/w.kvw", nullptr, "http://%70age.test/d.txt", REFUSED, nullptr},
    {"hexadecimal IPv4", "http://page.test/w.kvw", nullptr, "http://0x7f.1/d.txt", REFUSED, nullptr},
    {"IPv4 as one number", "http://page.test/w.kvw", nullptr, "http://2130706433/d.txt", REFUSED, nullptr},
    {"octal IPv4", "http://page.test/w.kvw", nullptr, "http://0177.0.0.1/d.txt", REFUSED, nullptr},
    {"tab inside", "http://page.test/w.kvw", nullptr, "http://page.test/d\t.txt", REFUSED, nullptr},
    {"javascript", "http://page.test/w.kvw", nullptr, "javascript:document.title='x'", REFUSED, nullptr},
    {"upper-case javascript", "http://page.test/w.kvw", nullptr, "JAVASCRIPT:document.title='x'", REFUSED,
     nullptr},
    {"padded javascript", "http://page.test/w.kvw", nullptr, "  javascript:document.title='x'", REFUSED,
     nullptr},
    {"javascript with a tab", "http://page.test/w.kvw", nullptr, "java\tscript:document.title='x'", REFUSED,
     nullptr},
    {"javascript with a line break", "http://page.test/w.kvw", nullptr, "java\nscript:document.title='x'",
     REFUSED, nullptr},
    {"vbscript", "http://page.test/w.kvw", nullptr, "vbscript:msgbox(1)", REFUSED, nullptr},
    {"data", "http://page.test/w.kvw", nullptr, "data:text/plain,DATA", REFUSED, nullptr},
    {"about", "http://page.test/w.kvw", nullptr, "about:blank", REFUSED, nullptr},
    {"file from a network world", "http://page.test/w.kvw", nullptr, "file:///C:/secret.txt", REFUSED,
     nullptr},
    {"redirected within the origin", "http://page.test/w.kvw", nullptr, "http://page.test/here.txt", ALLOWED,
     "http://page.test/here.txt"},
    {"redirected away", "http://page.test/w.kvw", nullptr, "http://page.test/away.txt", REFUSED_AT_FINAL,
     "http://page.test/away.txt"},
    {"redirected to a site whose policy is not read", "http://page.test/w.kvw", nullptr,
     "http://page.test/granted.txt", REFUSED_AT_FINAL, "http://page.test/granted.txt"},
    // Policies.
    {"policy grants", "http://page.test/w.kvw", nullptr, "http://grant.test/d.txt", ALLOWED,
     "http://grant.test/d.txt"},
    {"policy grants another page", "http://other.test/w.kvw", nullptr, "http://grant.test/d.txt", REFUSED,
     nullptr},
    {"policy grants by wildcard", "http://page.test/w.kvw", nullptr, "http://wild.test/d.txt", ALLOWED,
     "http://wild.test/d.txt"},
    {"http-only policy, http page", "http://page.test/w.kvw", nullptr, "http://httponly.test/d.txt", ALLOWED,
     "http://httponly.test/d.txt"},
    {"http-only policy, https page", "https://page.test/w.kvw", nullptr, "http://httponly.test/d.txt",
     REFUSED, nullptr},
    {"malformed policy", "http://page.test/w.kvw", nullptr, "http://broken.test/d.txt", REFUSED, nullptr},
    {"policy too large", "http://page.test/w.kvw", nullptr, "http://big.test/d.txt", REFUSED, nullptr},
    {"policy announced too large", "http://page.test/w.kvw", nullptr, "http://huge.test/d.txt", REFUSED,
     nullptr},
    {"policy cut off", "http://page.test/w.kvw", nullptr, "http://cut.test/d.txt", REFUSED, nullptr},
    {"policy redirected", "http://page.test/w.kvw", nullptr, "http://moved.test/d.txt", REFUSED, nullptr},
    {"no policy", "http://page.test/w.kvw", nullptr, "http://other.test/d.txt", REFUSED, nullptr},
    // A world of another origin than the page: both must be able to read.
    {"world's own data, no grant for the page", "http://other.test/w.kvw", "http://page.test",
     "http://other.test/d.txt", REFUSED, nullptr},
    {"world's own data, granted to the page", "http://worlds.test/w.kvw", "http://hub.test",
     "http://worlds.test/d.txt", ALLOWED, "http://worlds.test/d.txt"},
    {"page's data, no grant for the world", "http://other.test/w.kvw", "http://page.test",
     "http://page.test/d.txt", REFUSED, nullptr},
    {"page's data, granted to the world", "http://worlds.test/w.kvw", "http://hub.test",
     "http://hub.test/d.txt", ALLOWED, "http://hub.test/d.txt"},
    {"page of an opaque origin", "http://page.test/w.kvw", "null", "http://page.test/d.txt", REFUSED,
     nullptr},
    // Local worlds.
    {"file world, its folder", "file:///C:/worlds/w.kvw", nullptr, "data.bin", ALLOWED,
     "file:///C:/worlds/data.bin"},
    {"file world, below its folder", "file:///C:/worlds/w.kvw", nullptr, "file:///C:/Worlds/sub/more.bin",
     ALLOWED, "file:///C:/Worlds/sub/more.bin"},
    {"file world, above its folder", "file:///C:/worlds/w.kvw", nullptr, "../secret.txt", REFUSED, nullptr},
    {"file world, encoded dots", "file:///C:/worlds/w.kvw", nullptr, "file:///C:/worlds/%2e%2e/secret.txt",
     REFUSED, nullptr},
    {"file world, an empty segment climbed", "file:///C:/worlds/w.kvw", nullptr,
     "file:///C:/other//../worlds/x.bin", REFUSED, nullptr},
    {"file world, an empty segment climbed in its folder", "file:///C:/worlds/w.kvw", nullptr,
     "file:///C:/worlds/sub//../data.bin", ALLOWED, "file:///C:/worlds/sub//../data.bin"},
    {"file world, the drive climbed", "file:///C:/worlds/w.kvw", nullptr, "file:///C:/../C:/worlds/x.bin",
     REFUSED, nullptr},
    {"file world, another folder", "file:///C:/worlds/w.kvw", nullptr, "file:///C:/other/x.bin", REFUSED,
     nullptr},
    {"file world, the network", "file:///C:/worlds/w.kvw", nullptr, "http://page.test/d.txt", REFUSED,
     nullptr},
    {"file world in a network page", "file:///C:/worlds/w.kvw", "http://page.test", "data.bin", REFUSED,
     nullptr},
    {"no world yet", "", nullptr, "http://page.test/d.txt", REFUSED, nullptr},
};

} // namespace

TEST_F(RequestGateTest, UrlTableForFetchesAndReads) {
    BrowserHost& host = module.host;
    for (const GateCase& c : gateCases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.url + " from a world of " + c.world + ", expected " +
                     outcomeName(c.outcome));
        host.answersDocumentOrigin = c.page != nullptr;
        host.documentOrigin = c.page ? c.page : "";
        for (int asRead = 0; asRead < 2; ++asRead) {
            SCOPED_TRACE(asRead ? "as a read" : "as a fetch");
            host.forgetCalls();
            host.scriptsRun.clear();
            GatedEmbed embed(host, c.world);
            uint32 refusalsBefore = embed.plugin().security.refusals;
            bool served;
            if (asRead) {
                served = embed.readFirstByte(c.url) == 'D';
            } else {
                std::string path, problem;
                served = embed.fetch(c.url, path, problem);
                EXPECT_EQ("", problem);
                if (served) {
                    EXPECT_EQ(DATA, textOf(path));
                }
            }
            EXPECT_EQ(c.outcome == ALLOWED, served);
            std::vector<std::string> asked = host.dataUrlsAsked();
            if (c.asked) {
                ASSERT_EQ(1u, asked.size());
                EXPECT_EQ(c.asked, asked[0]);
            } else {
                EXPECT_TRUE(asked.empty()) << "the browser was asked for " << asked[0];
            }
            EXPECT_EQ(c.outcome == ALLOWED ? 0u : 1u, embed.plugin().security.refusals - refusalsBefore);
            EXPECT_TRUE(host.scriptsRun.empty()) << "ran in the page: " << host.scriptsRun[0];
        }
        // Nothing refused is left behind in the temp folder.
        if (c.outcome != ALLOWED) {
            EXPECT_TRUE(folder.files().empty()) << folder.files()[0];
        }
    }
}

TEST_F(RequestGateTest, PoliciesComeFromExactlyTheSiteRootOnceAndStay) {
    BrowserHost& host = module.host;
    GatedEmbed embed(host, "http://page.test/w.kvw");
    std::string path, problem;
    EXPECT_TRUE(embed.fetch("http://grant.test/d.txt", path, problem));
    EXPECT_EQ(1, embed.readFirstByte("http://grant.test/d.txt") == 'D');
    EXPECT_FALSE(embed.fetch("http://grant.test:81/d.txt", path, problem)) << "another port, another site";
    std::vector<std::string> policies;
    for (const BrowserCall& call : host.callsTo("geturlnotify"))
        if (call.url.find("crossdomain") != std::string::npos) policies.push_back(call.url);
    ASSERT_EQ(2u, policies.size());
    EXPECT_EQ("http://grant.test/crossdomain.xml", policies[0]) << "asked once, kept for the embed's life";
    EXPECT_EQ("http://grant.test:81/crossdomain.xml", policies[1]);
    EXPECT_EQ(POLICY_READ, embed.plugin().security.policyState(0));
    EXPECT_EQ(POLICY_NONE, embed.plugin().security.policyState(1));
}

TEST_F(RequestGateTest, RequestsWaitForThePolicyAndCanBeLetGoMeanwhile) {
    BrowserHost& host = module.host;
    host.behaveLikeRealBrowser(&module.table, Delivery::LATER);
    GatedEmbed embed(host, "http://page.test/w.kvw");
    BOOL handled = TRUE;
    int32 read = static_cast<int32>(embed.withAtom(PWM_URL_READ_OPEN, "http://grant.test/d.txt", 0));
    int32 cancelled = static_cast<int32>(embed.withAtom(PWM_FETCH_FILE, "http://grant.test/d.txt", 5));
    int32 closed = static_cast<int32>(embed.withAtom(PWM_URL_READ_OPEN, "http://wild.test/d.txt", 0));
    EXPECT_EQ(-2, embed.plugin().onUrlReadByte(PWM_URL_READ_BYTE, 0, read, handled)) << "no data yet";
    ASSERT_EQ(2u, host.callsTo("geturlnotify").size()) << "only the two policies are asked for";
    EXPECT_EQ(0, embed.plugin().onCancelFetch(PWM_CANCEL_FETCH, 0, cancelled, handled));
    EXPECT_EQ(0, embed.plugin().onUrlReadClose(PWM_URL_READ_CLOSE, 0, closed, handled));
    host.deliverPending(); // the policies
    host.deliverPending(); // the read they let through
    EXPECT_EQ('D', embed.plugin().onUrlReadByte(PWM_URL_READ_BYTE, 0, read, handled));
    std::vector<std::string> asked = host.dataUrlsAsked();
    ASSERT_EQ(1u, asked.size()) << "a request let go of while it waited is never asked for";
    EXPECT_EQ("http://grant.test/d.txt", asked[0]);
    pumpMessages();
    for (const ReceivedMessage& m : embed.viewer.log)
        EXPECT_NE(VWM_FETCH_FAILED, m.message) << "a cancelled fetch hears nothing";
}

TEST_F(RequestGateTest, AnEmbedEndedWhileThePageOriginIsToldAsksForNothing) {
    BrowserHost& host = module.host;
    GatedEmbed embed(host, "http://page.test/w.kvw");
    bool ended = false;
    host.onCall = [&](const BrowserCall& call) {
        if (call.name != "getvalue" || ended) return;
        ended = true;
        host.destroyInstance(&embed.npp);
    };
    PluginInstance* plugin = &embed.plugin();
    ATOM atom = GlobalAddAtomA("http://page.test/d.txt");
    BOOL handled = TRUE;
    EXPECT_EQ(0, plugin->onFetchFile(PWM_FETCH_FILE, atom, 5, handled))
        << "no fetch id from an embed that is gone";
    GlobalDeleteAtom(atom);
    host.onCall = nullptr;
    EXPECT_TRUE(ended);
    EXPECT_EQ(nullptr, embed.npp.pdata);
    EXPECT_TRUE(host.dataUrlsAsked().empty());
}

TEST_F(RequestGateTest, PageOriginFromTheWindowsLocationWithEveryReferenceGivenBack) {
    BrowserHost& host = module.host;
    host.answersWindowObject = true;
    host.pageLocation = "http://page.test/index.html?x=1";
    {
        GatedEmbed embed(host, "http://worlds.test/w.kvw");
        std::string path, problem;
        EXPECT_FALSE(embed.fetch("http://worlds.test/d.txt", path, problem))
            << "the world's data needs the page's grant: the location told the page's origin";
        EXPECT_EQ(PAGE_TOLD, embed.plugin().security.pageOriginState());
        EXPECT_EQ(0, embed.openLink("javascript:1")) << "samedomain: world and page differ";
    }
    EXPECT_EQ(2u, host.script.callsTo("getproperty").size()) << "location, then its href, asked once";
    EXPECT_EQ(2u, host.script.callsTo("releasevariantvalue").size());
    EXPECT_EQ(1u, host.script.callsTo("releaseobject").size()) << "the window object";
    EXPECT_TRUE(host.scriptsRun.empty());
    // The document origin, where told, comes first; its string is freed (see TearDown).
    host.answersDocumentOrigin = true;
    host.documentOrigin = "http://worlds.test";
    host.script.forgetCalls();
    GatedEmbed embed(host, "http://worlds.test/w.kvw");
    std::string path, problem;
    EXPECT_TRUE(embed.fetch("http://worlds.test/d.txt", path, problem));
    EXPECT_TRUE(host.script.callsTo("getproperty").empty());
}

TEST_F(RequestGateTest, APageLocationThatCannotBeKeptGrantsNothing) {
    // The page chooses its own address: one the plug-in cannot keep as it
    // is told is unreadable, and must not pass for an untold page (which
    // would count as of the world's origin) nor for a shorter address.
    BrowserHost& host = module.host;
    host.answersWindowObject = true;
    const std::string locations[] = {
        "http://page.test/index.html?" + std::string(URL_TEXT_SIZE, 'x'),
        std::string("http://worlds.test\0.page.test/index.html", 40),
    };
    for (const std::string& location : locations) {
        SCOPED_TRACE("the page at " + location.substr(0, 48));
        host.pageLocation = location;
        host.forgetCalls();
        host.script.forgetCalls();
        GatedEmbed embed(host, "http://worlds.test/w.kvw");
        std::string path, problem;
        EXPECT_FALSE(embed.fetch("http://worlds.test/d.txt", path, problem));
        EXPECT_NE('D', embed.readFirstByte("http://worlds.test/d.txt"));
        EXPECT_EQ(PAGE_OPAQUE, embed.plugin().security.pageOriginState());
        EXPECT_TRUE(host.dataUrlsAsked().empty()) << "the browser was asked for " << host.dataUrlsAsked()[0];
        EXPECT_EQ(2u, host.script.callsTo("releasevariantvalue").size());
        EXPECT_EQ(1u, host.script.callsTo("releaseobject").size());
    }
}

struct LinkCase {
    const char* access; // the allowscriptaccess attribute, or null
    const char* page;   // the origin the browser tells, or null
    const char* link;
    bool opened;
};

const LinkCase linkCases[] = {
    // Script links under each value, with the page's origin told and untold.
    {nullptr, "http://page.test", "javascript:document.title='x'", true},
    {nullptr, "http://other.test", "javascript:document.title='x'", false},
    {nullptr, nullptr, "javascript:document.title='x'", false},
    {"samedomain", "http://page.test", "JavaScript:document.title='x'", true},
    {"SameDomain", "http://other.test", "vbscript:msgbox(1)", false},
    {"samedomain", nullptr, " java\tscript:document.title='x'", false},
    {"always", "http://other.test", "javascript:document.title='x'", true},
    {"ALWAYS", nullptr, "data:text/html,<script>document.title='x'</script>", true},
    {"never", "http://page.test", "javascript:document.title='x'", false},
    {"never", nullptr, "java\nscript:document.title='x'", false},
    {"never", "http://page.test", "data:text/html,x", false},
    {"nonsense", "http://other.test", "javascript:document.title='x'", false},
    // Other links navigate as they always did.
    {"never", "http://other.test", "http://other.test/next.html", true},
    {"never", nullptr, "ftp://other.test/file", true},
    {"never", nullptr, "next.html", true},
    {"never", nullptr, "/next.kvw", true},
};

TEST_F(RequestGateTest, ScriptLinksOnlyAsTheEmbedAllows) {
    BrowserHost& host = module.host;
    for (const LinkCase& c : linkCases) {
        SCOPED_TRACE(std::string(c.link) + " with allowscriptaccess " + (c.access ? c.access : "(none)") +
                     " and the page's origin " + (c.page ? c.page : "untold"));
        host.answersDocumentOrigin = c.page != nullptr;
        host.documentOrigin = c.page ? c.page : "";
        host.forgetCalls();
        host.scriptsRun.clear();
        GatedEmbed embed(host, "http://page.test/w.kvw", c.access);
        EXPECT_EQ(c.opened ? 1 : 0, embed.openLink(c.link));
        EXPECT_EQ(c.opened ? 1u : 0u, host.callsTo("geturl").size());
        bool script = BrowserHost::runsScript(c.link);
        EXPECT_EQ(c.opened && script ? 1u : 0u, host.scriptsRun.size());
        EXPECT_EQ(c.opened ? 0u : 1u, embed.plugin().security.refusals);
    }
}

TEST_F(RequestGateTest, TheBrowserSendsCredentialsOnlyWhereTheGateLetsRequestsGo) {
    BrowserHost& host = module.host;
    GatedEmbed embed(host, "http://page.test/w.kvw");
    std::string path, problem;
    embed.fetch("http://page.test/d.txt", path, problem);
    embed.fetch("http://other.test/d.txt", path, problem);
    embed.fetch("http://page.test/away.txt", path, problem);
    embed.readFirstByte("javascript:document.cookie");
    EXPECT_EQ(2, host.credentialsSent["http://page.test"]);
    // Of the other site only its policy file, and the hop the browser
    // followed itself, whose answer never reaches a file.
    std::vector<std::string> other;
    for (const BrowserHost::NetworkRequest& request : host.network)
        if (request.origin == "http://other.test") other.push_back(request.url);
    EXPECT_EQ((std::vector<std::string>{"http://other.test/crossdomain.xml", "http://other.test/d.txt"}),
              other);
    EXPECT_EQ(2, host.credentialsSent["http://other.test"]);
    ASSERT_EQ(2u, host.dataUrlsAsked().size());
    EXPECT_TRUE(host.scriptsRun.empty());
}

TEST(RequestGateJava, PageOriginFromTheJavaWindowWhereOnlyJavaIsOffered) {
    // A browser before the scripting objects: only its Java side shows the page.
    JriEnvironment jri;
    ModuleWithJava module(jri, 11);
    module.host.behaveLikeRealBrowser(&module.table, Delivery::AT_ONCE);
    module.host.resources["http://worlds.test/d.txt"].bytes = DATA;
    TestFolder folder;
    jref location = jri.newPageObject({{"href", jri.newString("http://page.test/index.html")}});
    jref window = jri.newPageObject({{"location", location}});
    jref peer = jri.newPluginObject(nullptr);
    jri.setWindow(peer, window);
    module.host.javaPeer = peer;
    {
        GatedEmbed embed(module.host, "http://page.test/w.kvw");
        EXPECT_EQ(1, embed.openLink("javascript:document.title='x'")) << "samedomain, told through Java";
        EXPECT_EQ(PAGE_TOLD, embed.plugin().security.pageOriginState());
        EXPECT_EQ(1u, module.host.scriptsRun.size());
    }
    {
        GatedEmbed embed(module.host, "http://worlds.test/w.kvw");
        std::string path, problem;
        EXPECT_FALSE(embed.fetch("http://worlds.test/d.txt", path, problem))
            << "the world's own data needs a grant to the page the Java side told";
    }
    {
        // An address longer than the plug-in keeps: told, unreadable, granted nothing.
        jref longLocation = jri.newPageObject(
            {{"href", jri.newString("http://worlds.test/index.html?" + std::string(URL_TEXT_SIZE, 'x'))}});
        jri.setWindow(peer, jri.newPageObject({{"location", longLocation}}));
        GatedEmbed embed(module.host, "http://worlds.test/w.kvw");
        std::string path, problem;
        EXPECT_FALSE(embed.fetch("http://worlds.test/d.txt", path, problem));
        EXPECT_EQ(PAGE_OPAQUE, embed.plugin().security.pageOriginState());
        jri.setWindow(peer, window);
    }
    std::vector<JriCall> members = jri.callsTo("CallMethod");
    ASSERT_FALSE(members.empty());
    EXPECT_EQ("getWindow", members[0].name);
    // A peer without a window tells nothing: the page counts as the world's, but not for script.
    jri.setWindow(peer, nullptr);
    module.host.scriptsRun.clear();
    GatedEmbed embed(module.host, "http://page.test/w.kvw");
    EXPECT_EQ(0, embed.openLink("javascript:document.title='x'"));
    EXPECT_EQ(PAGE_UNTOLD, embed.plugin().security.pageOriginState());
    EXPECT_TRUE(module.host.scriptsRun.empty());
    EXPECT_TRUE(jri.faults.empty()) << jri.faults.front();
}
