// The reference viewer's reading of a world file, in process: the words and
// numbers of each line as the format gives them, read without a copy of the
// line, and a large world read whole.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <string>

#include "viewer/EntityIndex.h"
#include "viewer/World.h"

namespace {

struct EntityCase {
    const char* line;
    bool taken;
    int32_t id, x, y, z;
    float width;
    uint32_t colour;
    const char* name;
    const char* link;
    const char* target;
};

const EntityCase entityCases[] = {
    {"entity 7 box7 box 1 -2 3 4 5 6 #102030", true, 7, 1, -2, 3, 4, 0x102030, "box7", "", ""},
    {"entity 0x10 hex box 0x10 010 +5 0.5 1 1 #ffffff", true, 16, 16, 8, 5, 0.5f, 0xFFFFFF, "hex", "", ""},
    {"entity 123456789 nine box 999999 0 -999999 1e2 1 1 #000001", true, 123456789, 999999, 0, -999999, 100,
     1, "nine", "", ""},
    {"entity\t2   tabs\tbox 0 0 0 1 1 1 #abcdef link /a.kvw _top", true, 2, 0, 0, 0, 1, 0xABCDEF, "tabs",
     "/a.kvw", "_top"},
    {"entity 3 e box 0 0 0 1.0000000000000000000000000000000000000000000000000000000000000001 1 1 #000000",
     true, 3, 0, 0, 0, 1, 0, "e", "", ""},
    {"entity 2147483647 top box 0 0 0 1 1 1 #000000", true, 2147483647, 0, 0, 0, 1, 0, "top", "", ""},
    {"entity 2147483648 over box 0 0 0 1 1 1 #000000", false, 0, 0, 0, 0, 0, 0, "", "", ""},
    {"entity 1234567890 ten box 0 0 0 1 1 1 #000000", true, 1234567890, 0, 0, 0, 1, 0, "ten", "", ""},
    {"entity 12a x box 0 0 0 1 1 1 #000000", false, 0, 0, 0, 0, 0, 0, "", "", ""},
    {"entity 09 octal box 0 0 0 1 1 1 #000000", false, 0, 0, 0, 0, 0, 0, "", "", ""}, // 9 is no octal digit
    {"entity -1 x box 0 0 0 1 1 1 #000000", false, 0, 0, 0, 0, 0, 0, "", "", ""},
    {"entity 4 x box 1000001 0 0 1 1 1 #000000", false, 0, 0, 0, 0, 0, 0, "", "", ""},
    {"entity 4 x box 0 0 0 0 1 1 #000000", false, 0, 0, 0, 0, 0, 0, "", "", ""},
    {"entity 4 x box 0 0 0 1 1 1 #00000", false, 0, 0, 0, 0, 0, 0, "", "", ""},
    {"entity 4 x box 0 0 0 1 1 1 #0000001", false, 0, 0, 0, 0, 0, 0, "", "", ""},
    {"entity 4 x sphere 0 0 0 1 1 1 #000000", false, 0, 0, 0, 0, 0, 0, "", "", ""},
};

} // namespace

TEST(WorldFile, EntityLinesAreReadAsTheFormatGivesThem) {
    for (const EntityCase& c : entityCases) {
        SCOPED_TRACE(c.line);
        World world;
        std::string error;
        bool taken = parseWorld(std::string("KVW 1\n") + c.line + "\n", world, error);
        ASSERT_EQ(c.taken, taken) << error;
        if (!taken) {
            EXPECT_EQ(0u, error.find("line 2: ")) << error;
            continue;
        }
        ASSERT_EQ(1u, world.entities.size());
        const Entity& e = world.entities[0];
        EXPECT_EQ(c.id, e.id);
        EXPECT_EQ(c.x, e.position[0]);
        EXPECT_EQ(c.y, e.position[1]);
        EXPECT_EQ(c.z, e.position[2]);
        EXPECT_FLOAT_EQ(c.width, e.size[0]);
        EXPECT_EQ(c.colour, e.colour);
        EXPECT_EQ(c.name, e.name);
        EXPECT_EQ(c.link, e.linkUrl());
        EXPECT_EQ(c.target, e.linkTarget());
        EXPECT_EQ(&world.entities[0], world.entity(c.id)) << "found through the index";
    }
}

TEST(WorldFile, OtherLinesKeepTheirWordsAndValues) {
    World world;
    std::string error;
    ASSERT_TRUE(
        parseWorld("KVW 1\r\n# a comment\r\nbackground #0a0b0c\r\ntrigger bell -1\r\ncounter 0x7fff 70000\r\n"
                   "property string a b  two  words \r\nproperty bool a c true\r\n"
                   "property float a d 2.5\r\nproperty long a e 012\r\nfetch p.txt\r\nread h.dat\r\n"
                   "viewpoint 3 1 2 3 90 -45",
                   world, error))
        << error;
    EXPECT_EQ(0x0A0B0Cu, world.background);
    EXPECT_EQ(-1, world.triggers["bell"]);
    EXPECT_EQ(70000, world.counters[0x7FFF]);
    EXPECT_EQ("two  words ", (world.strings[{"a", "b"}]));
    EXPECT_TRUE((world.bools[{"a", "c"}]));
    EXPECT_FLOAT_EQ(2.5f, (world.floats[{"a", "d"}]));
    EXPECT_EQ(10, (world.longs[{"a", "e"}])) << "octal";
    EXPECT_EQ(std::vector<std::string>{"p.txt"}, world.fetches);
    EXPECT_EQ(std::vector<std::string>{"h.dat"}, world.reads);
    ASSERT_EQ(1u, world.viewpoints.size());
    EXPECT_EQ(3, world.viewpoints[0].id);
    EXPECT_FLOAT_EQ(-45, world.viewpoints[0].pitch);

    const char* const refused[] = {"KVW 1\nunknown 1",
                                   "KVW 1\ntrigger bell",
                                   "KVW 1\ncounter x 1",
                                   "KVW 1\nproperty bool a b yes",
                                   "KVW 2",
                                   "KVX 1"};
    for (const char* text : refused) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseWorld(text, world, error));
    }
}

TEST(WorldFile, TheLargestWorldIsReadWholeWithEveryEntityIndexed) {
    std::string text = "KVW 1\n";
    char line[96];
    for (int i = 1; i <= static_cast<int>(WORLD_MAX_ENTITIES); ++i) {
        snprintf(line, sizeof line, "entity %d e%d box %d 0 %d 1 2 3 #c03020\n", i * 3, i, i % 1000,
                 i / 1000);
        text += line;
    }
    World world;
    std::string error;
    ASSERT_TRUE(parseWorld(text, world, error)) << error;
    ASSERT_EQ(WORLD_MAX_ENTITIES, world.entities.size());
    for (int i = 1; i <= static_cast<int>(WORLD_MAX_ENTITIES); i += 997) {
        const Entity* e = world.entity(i * 3);
        ASSERT_NE(nullptr, e) << "entity " << i * 3;
        EXPECT_EQ("e" + std::to_string(i), e->name);
        EXPECT_EQ(i % 1000, e->position[0]);
        EXPECT_EQ(i / 1000, e->position[2]);
    }
    EXPECT_EQ(nullptr, world.entity(2));
    EXPECT_FALSE(parseWorld(text + "entity 1 one box 0 0 0 1 1 1 #000000\n", world, error))
        << "one entity past the limit";
}

namespace {

struct IndexCase {
    const char* what;
    size_t reserved;           // room made first, 0 for none
    int32_t (*id)(uint32_t n); // the nth id added
};

const IndexCase indexCases[] = {
    {"ids in order, room made", 3000, [](uint32_t n) { return static_cast<int32_t>(n + 1); }},
    {"ids in order, no room made", 0, [](uint32_t n) { return static_cast<int32_t>(n + 1); }},
    {"multiples of 65536", 3000, [](uint32_t n) { return static_cast<int32_t>((n % 32767 + 1) * 65536); }},
    {"ids past the directly looked-up ones", 100,
     [](uint32_t n) { return static_cast<int32_t>(n * 7919u % 2147483629u + 150); }},
    {"the largest ids", 3000, [](uint32_t n) { return static_cast<int32_t>(2147483647u - n * 3); }},
};

} // namespace

// The index by id against a plain map of the same adds, moves and erases:
// every id in the map is found at its place, every other id is not.
TEST(WorldFile, TheIndexFindsWhatWasAddedAndNothingErased) {
    for (const IndexCase& c : indexCases) {
        SCOPED_TRACE(c.what);
        EntityIndex index;
        std::map<int32_t, uint32_t> model;
        if (c.reserved) index.reserve(c.reserved);
        uint32_t state = 7;
        auto next = [&](uint32_t below) {
            state = state * 1103515245u + 12345u;
            return (state >> 8) % below;
        };
        for (uint32_t n = 0; n < 4000; ++n) {
            int32_t id = c.id(n);
            bool fresh = !model.count(id);
            ASSERT_EQ(fresh, index.insert(id, n)) << "id " << id;
            if (fresh) model[id] = n;
            // Now and then a move or an erase of an id added before.
            int32_t earlier = c.id(next(n + 1));
            if (next(3) == 0 && model.count(earlier)) {
                index.erase(earlier);
                model.erase(earlier);
            } else if (next(3) == 0 && model.count(earlier)) {
                index.move(earlier, n + 100000);
                model[earlier] = n + 100000;
            }
            if (n == 2000 && c.reserved) index.reserve(c.reserved * 4);
        }
        ASSERT_EQ(model.size(), index.size());
        for (uint32_t n = 0; n < 4000; ++n) {
            int32_t id = c.id(n);
            auto found = model.find(id);
            ASSERT_EQ(found == model.end() ? EntityIndex::NOT_FOUND : found->second, index.find(id))
                << "id " << id;
        }
        for (int32_t absent : {0, -1, INT32_MIN})
            EXPECT_EQ(EntityIndex::NOT_FOUND, index.find(absent));
        EXPECT_FALSE(index.insert(0, 1)) << "0 names no entity";
    }
}

namespace {

// A world of small entities past the size from which a file is read in
// two halves at once, with the lines of a case laid in: early, about the
// middle, or late.
struct SplitCase {
    const char* what;
    const char* early;
    const char* middle;
    const char* late;
    int entities;
    bool crlf;
    bool lineEndBeforeMiddle; // the file's middle byte begins a line
};

const SplitCase splitCases[] = {
    {"every kind of line on both sides",
     "background #010203\ntrigger bell 1\ncounter 5 50\nmarker 3 -3\nproperty long a b 1\n"
     "property string a s early words\nproperty float a f 1.5\nproperty bool a t true\nfetch one.txt\n",
     "entity 900001 gate box 0 0 0 1 1 1 #ffffff link next.kvw _top event 4 5\n"
     "entity 900002 ghost box 0 0 0 1 1 1 #ffffff hidden\n",
     "background #0a0b0c\ntrigger bell 2\ntrigger horn 3\ncounter 5 51\nmarker 3 4\nproperty long a b 2\n"
     "property string a s late words\nproperty bool a t false\nfetch two.txt\nread data.bin\n"
     "viewpoint 4 1 2 3 10 20\nviewpoint 5 0 0 0 0 0\n",
     24000, false, false},
    {"viewpoints on both sides", "viewpoint 2 1 1 1 0 0\n", "", "viewpoint 3 2 2 2 0 0\n", 24000, false, false},
    {"no viewpoint at all", "", "", "", 24000, false, false},
    {"CR LF line ends", "trigger bell 1\n", "", "trigger bell 2\n", 24000, true, false},
    {"a line end just before the middle", "", "", "marker 1 1\n", 24000, false, true},
    {"a line end just before the middle, CR LF", "", "", "marker 1 1\n", 24000, true, true},
    {"an id used in both halves", "entity 800000 twin box 0 0 0 1 1 1 #000000\n", "",
     "entity 800000 twin box 0 0 0 1 1 1 #000000\n", 24000, false, false},
    {"a malformed line in the later half", "", "", "entity 7 x sphere 0 0 0 1 1 1 #000000\n", 24000, false,
     false},
    {"a malformed line in the earlier half", "counter x 1\n", "", "", 24000, false, false},
    {"malformed lines in both halves", "counter x 1\n", "", "counter y 1\n", 24000, false, false},
    {"one entity past the limit, split between the halves", "", "", "", static_cast<int>(WORLD_MAX_ENTITIES) + 1,
     false, false},
};

std::string splitWorld(const SplitCase& c) {
    std::string text = "KVW 1\n";
    text += c.early;
    char line[96];
    for (int i = 1; i <= c.entities; ++i) {
        if (i == c.entities / 2) text += c.middle;
        snprintf(line, sizeof line, "entity %d e%d box %d 0 %d 1 2 3 #c03020\n", i, i, i % 300 - 150, i / 300);
        text += line;
    }
    text += c.late;
    if (c.crlf) {
        std::string withCr;
        for (char ch : text) {
            if (ch == '\n') withCr += '\r';
            withCr += ch;
        }
        text = withCr;
    }
    if (c.lineEndBeforeMiddle) {
        // A comment at the end grows until the byte before the middle ends a line.
        std::string padded;
        for (size_t length = 0;; ++length) {
            padded = text + "#" + std::string(length, 'p') + (c.crlf ? "\r\n" : "\n");
            if (padded[padded.size() / 2 - 1] == '\n') break;
        }
        text = padded;
    }
    return text;
}

void expectSameWorld(const World& expected, const World& actual) {
    EXPECT_TRUE(sameWorld(expected, actual));
    ASSERT_EQ(expected.entities.size(), actual.entities.size());
    for (const Entity& e : actual.entities)
        ASSERT_EQ(&e, const_cast<World&>(actual).entity(e.id)) << "entity " << e.id << " indexed";
}

} // namespace

// A large file is read in two halves at once: the world, or the fault and
// where it lies, is the one a reading in one pass gives.
TEST(WorldFile, ALargeFileReadInHalvesGivesWhatOnePassGives) {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string path = std::string(temp) + "split-world-" + std::to_string(GetCurrentProcessId()) + ".kvw";
    for (const SplitCase& c : splitCases) {
        SCOPED_TRACE(c.what);
        std::string text = splitWorld(c);
        ASSERT_GE(text.size(), 1024u * 1024) << "the file is read in halves";
        if (c.lineEndBeforeMiddle) {
            ASSERT_EQ('\n', text[text.size() / 2 - 1]);
        }
        FILE* file = fopen(path.c_str(), "wb");
        ASSERT_NE(nullptr, file);
        ASSERT_EQ(text.size(), fwrite(text.data(), 1, text.size(), file));
        fclose(file);
        World inOnePass, inHalves;
        std::string onePassError, halvesError;
        bool onePass = parseWorld(text, inOnePass, onePassError);
        bool halves = loadWorld(path, inHalves, halvesError);
        ASSERT_EQ(onePass, halves) << onePassError << " / " << halvesError;
        if (!onePass) {
            EXPECT_EQ(onePassError, halvesError);
            continue;
        }
        expectSameWorld(inOnePass, inHalves);
    }
    DeleteFileA(path.c_str());
}
