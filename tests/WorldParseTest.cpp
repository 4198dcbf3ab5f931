// The reference viewer's reading of a world file, in process: the words and
// numbers of each line as the format gives them, read without a copy of the
// line, and a large world read whole.
#include <gtest/gtest.h>

#include <climits>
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
