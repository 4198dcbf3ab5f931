// The demo browser's site: URLs taken against the page as browsers take
// them, and nothing served from outside the page's folder.
#include <gtest/gtest.h>

#include "demo/Site.h"

namespace {

struct UrlCase {
    const char* url;
    const char* absolute; // empty: refused
    const char* file;     // under the site folder, empty: refused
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
};

} // namespace

TEST(DemoSite, UrlsAreTakenAgainstThePageAndConfinedToItsFolder) {
    Site site("C:\\site");
    for (const UrlCase& c : urlCases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(c.absolute, site.absolute(c.url));
        EXPECT_EQ(*c.file ? std::string("C:\\site") + c.file : std::string(), site.file(c.url));
    }
}

TEST(DemoSite, AFileGetsItsUrlOnlyInsideTheFolder) {
    Site site("C:\\site\\");
    EXPECT_EQ("http://demo/worlds/city.kvw", site.urlOf("C:\\site\\worlds\\city.kvw"));
    EXPECT_EQ("http://demo/city.kvw", site.urlOf("c:\\SITE\\city.kvw"));
    EXPECT_EQ("", site.urlOf("C:\\sitemap\\city.kvw"));
    EXPECT_EQ("", site.urlOf("C:\\other\\city.kvw"));
    EXPECT_EQ("", site.urlOf("C:\\site\\..\\city.kvw"));
}
