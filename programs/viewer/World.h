// What the reference viewer holds and shows: the world read from its file,
// and the state that the plug-in's requests change.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "EntityIndex.h"

// The limits of a world (docs/world-format.md). A file past any of them is
// refused as malformed before it can cost more than its size in memory; the
// coordinate and size limits bind the plug-in's requests as well.
const uint64_t WORLD_MAX_FILE_BYTES = 16u * 1024 * 1024;
const size_t WORLD_MAX_LINE_LENGTH = 4096; // characters, without the line end
const size_t WORLD_MAX_ENTITIES = 100000;  // in the file and created later
const int32_t WORLD_MAX_COORDINATE = 1000000;
const float WORLD_MAX_SIZE = 1000000.0f;
const float WORLD_MAX_ANGLE = 360.0f;

// What a click on an entity opens.
struct EntityLink {
    std::string url, target;
};

// Kept small, since a world holds up to WORLD_MAX_ENTITIES of them and
// memory a process touches for the first time costs it more than reading
// the file: the rare link lies apart, shared by the entity's copies (it is
// never changed once read).
struct Entity {
    int32_t id = 0;
    std::string name;
    int32_t position[3] = {0, 0, 0}; // x, y, z in world units
    float size[3] = {1, 1, 1};       // width, height, depth
    uint32_t colour = 0xFFFFFF;      // 0xRRGGBB
    std::shared_ptr<const EntityLink> link; // none for most entities
    int32_t event[2] = {0, 0};
    int32_t gesture = 0; // the last gesture asked for
    bool shown = true;
    bool hasEvent = false; // a click raises the scripting-language event

    // The link's URL and target, empty without a link.
    const std::string& linkUrl() const { return link ? link->url : noText(); }
    const std::string& linkTarget() const { return link ? link->target : noText(); }

  private:
    static const std::string& noText() {
        static const std::string empty;
        return empty;
    }
};

struct Viewpoint {
    int32_t id = 0;
    float position[3] = {0, 0, 0};
    float yaw = 0, pitch = 0; // degrees
};

// A property is named by two strings.
typedef std::pair<std::string, std::string> PropertyName;

// Whether values fit the world's limits.
bool coordinateFits(double value);
bool sizeFits(double value);
bool angleFits(double value);

struct World {
    int version = 0;
    std::vector<Entity> entities; // in the order of the file, then of creation
    std::vector<Viewpoint> viewpoints;
    std::map<std::string, int16_t> triggers;
    std::map<int16_t, int32_t> counters;
    std::map<int16_t, int16_t> markers;
    std::map<PropertyName, int32_t> longs;
    std::map<PropertyName, float> floats;
    std::map<PropertyName, std::string> strings;
    std::map<PropertyName, bool> bools;
    std::vector<std::string> fetches; // further files, fetched whole
    std::vector<std::string> reads;   // streamed data, read piecewise
    uint32_t background = 0x203040;

    // Entities are found through an index by id. An entity pointer stays
    // valid only until the next add or remove.
    Entity* entity(int32_t id);
    Viewpoint* viewpoint(int32_t id);
    // Adds an entity whose id is unused; false when the id is taken or the
    // world holds WORLD_MAX_ENTITIES already.
    bool add(const Entity& e);
    bool add(Entity&& e);
    // Makes room for this many entities in all, so that reading a large
    // world neither rebuilds the index nor moves the entities step by step.
    void reserve(size_t entities);
    void remove(int32_t id);
    // An id that no entity of this world has had, 0 when none is left. Ids
    // are never given twice, so an id kept across a request never names a
    // newer entity.
    int32_t freshEntityId();

  private:
    EntityIndex index;                         // id -> place in entities
    std::unordered_set<int32_t> retired;       // ids of removed entities
    int32_t highest = 0;                       // the highest id ever held
    int32_t lowestCandidate = 1;               // where to look once the highest is INT32_MAX
};

// Reads a world from its lines as they arrive, so that the file need never
// be held whole. On failure error holds the line and the reason.
class WorldReader {
  public:
    WorldReader(World& world, std::string& error);
    // A reader of a file's later lines, the first fed beginning a line at
    // offset or after it: no header is looked for, finish() adds no
    // viewpoint, and the world's background stays NO_BACKGROUND unless a
    // line gives one. Bytes before the first line are counted by passOver.
    struct Continuation {
        uint64_t offset;
    };
    WorldReader(World& world, std::string& error, Continuation from);
    void passOver(size_t bytes) { total += bytes; }
    static const uint32_t NO_BACKGROUND = 0xFFFFFFFF;
    ~WorldReader();
    WorldReader(const WorldReader&) = delete;
    WorldReader& operator=(const WorldReader&) = delete;

    // Takes the next bytes of the file; false once the world is malformed.
    bool feed(const char* bytes, size_t size);
    // The file's size, when it is known before it is read: room is made for
    // as many entities as a file of that size can hold, up to the limit.
    void expect(uint64_t size);
    // Ends the file; false when the world is malformed.
    bool finish();
    // Leaves the lines that begin at or after this offset of the file unread:
    // feed() takes no more once it comes to one, and stopped() says so.
    void stopAt(uint64_t offset) { stopOffset = offset; }
    bool stopped() const { return stop; }

  private:
    bool line(const char* text, size_t length);
    class Parser;
    Parser* parser;
    World& world;
    std::string& error;
    std::string partial; // the line that has begun but not ended
    uint64_t total = 0;
    int lineNumber = 0; // of the line being read, from 1
    bool failed = false;
    bool continuation = false;
    uint64_t stopOffset = UINT64_MAX;
    bool stop = false;
};

// Whether two worlds hold the same: entities (in order, field by field),
// viewpoints, values, files asked for and background.
bool sameWorld(const World& a, const World& b);

// Parses a world file's bytes. On failure answers false with the line and
// the reason in error.
bool parseWorld(const std::string& bytes, World& world, std::string& error);
// Files from this size on are read in two halves at once, each by a thread
// and a reader of its own, and the later half's world is then added to the
// earlier's, with the same world, or the same fault, as one pass gives.
const uint64_t WORLD_HALVES_FILE_BYTES = 1024 * 1024;

// Reads and parses a world file in pieces; a file larger than
// WORLD_MAX_FILE_BYTES is refused before anything is read. Files of at
// least halvesFrom bytes are read in two halves at once.
bool loadWorld(const std::string& path, World& world, std::string& error,
               uint64_t halvesFrom = WORLD_HALVES_FILE_BYTES);
