// The demo browser's sites: URLs taken against the page as browsers take
// them, each origin served from its own folder, and nothing served from
// outside the folders.
#include <gtest/gtest.h>

#include "demo/Site.h"

namespace {

struct UrlCase {
    const char* url;
    const char* absolute; // empty: refused
    const char* file;     // under C:\site (the page's) or C:\maps, empty: refused
};

const UrlCase urlCases[] = {
    {"city.kvw", "http://demo/city.kvw", "\\city.kvw"},
    {"worlds/city.kvw", "http://demo/worlds/city.kvw", "\\worlds\\city.kvw"},
    {"/worlds/palette.txt", "http://demo/worlds/palette.txt", "\\worlds\\palette.txt"},
    {"http://demo/worlds/heights.dat", "http://demo/worlds/heights.dat", "\\worlds\\heights.dat"},
    {"HTTP://Demo/a.txt", "http://demo/a.txt", "\\a.txt"},
    {"http://demo/worlds/../palette.txt?x=1#top", "http://demo/palette.txt", "\\palette.txt"},
    {"./worlds/./a.txt", "http://demo/worlds/a.txt", "\\worlds\\a.txt"},
    {"//demo/b.txt", "http://demo/b.txt", "\\b.txt"},
    // Outside the site: another scheme, another host, above the root, a drive.
    {"file:///Z:/etc/passwd", "", ""},
    {"file:///C:/windows/win.ini", "", ""},
    {"http://elsewhere/a.txt", "", ""},
    {"http://demo.example/a.txt", "", ""},
    {"//elsewhere/a.txt", "", ""},
    {"../secret.txt", "", ""},
    {"http://demo/worlds/../../secret.txt", "", ""},
    {"worlds\\..\\..\\secret.txt", "", ""},
    {"Z:/etc/passwd", "", ""},
    {"worlds/C:/x.txt", "", ""},
    {"http://demo/", "http://demo/", ""},
    // The other origin served, by its own folder; one not served is refused.
    {"http://maps.example/crossdomain.xml", "http://maps.example/crossdomain.xml", "maps\\crossdomain.xml"},
    {"HTTP://MAPS.example/tiles/../tiles.txt", "http://maps.example/tiles.txt", "maps\\tiles.txt"},
    {"//maps.example/tiles.txt", "http://maps.example/tiles.txt", "maps\\tiles.txt"},
    {"http://maps.example/../site/city.kvw", "", ""},
    {"http://maps.example", "", ""},
    {"http://maps.example.evil/tiles.txt", "", ""},
    {"http://maps.example@demo/tiles.txt", "", ""},
    {"http://mail.example/inbox.txt", "", ""},
    {"https://maps.example/tiles.txt", "", ""},
};

} // namespace

TEST(DemoSite, UrlsAreTakenAgainstThePageAndConfinedToTheirFolders) {
    Site site("C:\\site");
    ASSERT_TRUE(site.addOrigin("maps.example", "C:\\maps\\"));
    for (const UrlCase& c : urlCases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(c.absolute, site.absolute(c.url));
        std::string file = c.file;
        if (!file.empty()) file = file[0] == '\\' ? "C:\\site" + file : "C:\\" + file;
        EXPECT_EQ(file, site.file(c.url));
    }
}

TEST(DemoSite, OnlyPlainHostsAreServedOnce) {
    Site site("C:\\site");
    EXPECT_TRUE(site.addOrigin("maps.example", "C:\\maps"));
    EXPECT_FALSE(site.addOrigin("MAPS.example", "C:\\other")) << "served already";
    EXPECT_FALSE(site.addOrigin("demo", "C:\\other")) << "the page's own";
    for (const char* host : {"", ".", "a b", "x@y", "x:80", "x/y", "..", ".example", "example."})
        EXPECT_FALSE(site.addOrigin(host, "C:\\other")) << host;
    EXPECT_EQ("C:\\maps\\a.txt", site.file("http://maps.example/a.txt"));
}

TEST(DemoSite, AFileGetsItsUrlOnlyInsideTheFolder) {
    Site site("C:\\site\\");
    EXPECT_EQ("http://demo/worlds/city.kvw", site.urlOf("C:\\site\\worlds\\city.kvw"));
    EXPECT_EQ("http://demo/city.kvw", site.urlOf("c:\\SITE\\city.kvw"));
    EXPECT_EQ("", site.urlOf("C:\\sitemap\\city.kvw"));
    EXPECT_EQ("", site.urlOf("C:\\other\\city.kvw"));
    EXPECT_EQ("", site.urlOf("C:\\site\\..\\city.kvw"));
}
