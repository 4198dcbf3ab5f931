#include "World.h"

#include <windows.h>

#include <algorithm>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

// A word of a line as a NUL-terminated text for the C conversions: on the
// stack when it is short, as every number of a world is.
class WordText {
  public:
    explicit WordText(std::string_view word) {
        if (word.size() < sizeof small) {
            memcpy(small, word.data(), word.size());
            small[word.size()] = '\0';
            text = small;
        } else {
            large.assign(word.data(), word.size());
            text = large.c_str();
        }
    }
    const char* text;

  private:
    char small[64];
    std::string large;
};

// A decimal number that strtod reads whole and that is finite.
bool finiteNumber(std::string_view word, double& value) {
    if (word.empty()) return false;
    WordText text(word);
    char* end = nullptr;
    errno = 0;
    value = strtod(text.text, &end);
    return end && *end == '\0' && errno != ERANGE && std::isfinite(value);
}

// Up to nine decimal digits, without a leading zero unless the word is "0",
// perhaps after a minus sign (then not before a 0): the common words of a
// world, read without the C library. The value is the one strtoll and
// strtod give such a word.
bool plainDigits(std::string_view word, int32_t& value) {
    bool minus = word.size() > 1 && word[0] == '-' && word[1] != '0';
    if (minus) word.remove_prefix(1);
    if (word.empty() || word.size() > 9 || (word[0] == '0' && word.size() > 1)) return false;
    int32_t parsed = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        parsed = parsed * 10 + (c - '0');
    }
    value = minus ? -parsed : parsed;
    return true;
}

// A single-precision number: finite, and within the float range.
bool number(std::string_view word, float& value) {
    int32_t digits;
    if (plainDigits(word, digits)) {
        value = static_cast<float>(digits);
        return true;
    }
    double parsed;
    if (!finiteNumber(word, parsed) || std::fabs(parsed) > 3.4028234e38) return false;
    value = static_cast<float>(parsed);
    return true;
}

// A 32-bit integer (decimal, 0x hexadecimal or 0 octal) that fits.
bool integer(std::string_view word, int32_t& value) {
    if (plainDigits(word, value)) return true;
    if (word.empty()) return false;
    WordText text(word);
    char* end = nullptr;
    errno = 0;
    long long parsed = strtoll(text.text, &end, 0);
    if (!end || *end != '\0' || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX) return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool colour(std::string_view word, uint32_t& value) {
    if (word.size() != 7 || word[0] != '#') return false;
    // Six hexadecimal digits, as nearly every colour is, read here; any
    // other form as strtoul reads it.
    uint32_t parsed = 0;
    bool plain = true;
    for (size_t i = 1; i < 7 && plain; ++i) {
        int digit = hexDigit(word[i]);
        plain = digit >= 0;
        parsed = parsed << 4 | static_cast<uint32_t>(digit);
    }
    if (plain) {
        value = parsed;
        return true;
    }
    WordText text(word);
    char* end = nullptr;
    value = static_cast<uint32_t>(strtoul(text.text + 1, &end, 16));
    return end && *end == '\0';
}

bool blank(char c) {
    return c == ' ' || c == '\t';
}

// The words of a line, as views into it, in result (emptied first): the
// vector keeps its room from line to line, so a line costs no allocation.
void words(const char* text, size_t length, std::vector<std::string_view>& result) {
    result.clear();
    for (size_t at = 0; at < length;) {
        while (at < length && blank(text[at]))
            ++at;
        size_t start = at;
        while (at < length && !blank(text[at]))
            ++at;
        if (at > start) result.emplace_back(text + start, at - start);
    }
}

// The text after the first n words of the line.
std::string restAfter(const char* text, size_t length, size_t n) {
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        while (at < length && blank(text[at]))
            ++at;
        while (at < length && !blank(text[at]))
            ++at;
    }
    while (at < length && blank(text[at]))
        ++at;
    return std::string(text + at, length - at);
}

} // namespace

bool coordinateFits(double value) {
    return std::isfinite(value) && std::fabs(value) <= WORLD_MAX_COORDINATE;
}

bool sizeFits(double value) {
    return std::isfinite(value) && value > 0 && value <= WORLD_MAX_SIZE;
}

bool angleFits(double value) {
    return std::isfinite(value) && std::fabs(value) <= WORLD_MAX_ANGLE;
}

class WorldReader::Parser {
  public:
    Parser(World& world, std::string& error) : world(world), error(error) {}

    bool line(const char* text, size_t length) {
        words(text, length, w);
        if (w.empty() || w[0][0] == '#') return true;
        std::string_view keyword = w[0];
        if (keyword == "entity") return entity(w);
        if (keyword == "viewpoint") return viewpoint(w);
        if (keyword == "trigger")
            return pair(w, [&] {
                int32_t value;
                if (!integer(w[2], value)) return false;
                world.triggers[std::string(w[1])] = static_cast<int16_t>(value);
                return true;
            });
        if (keyword == "counter" || keyword == "marker")
            return pair(w, [&] {
                int32_t id, value;
                if (!integer(w[1], id) || !integer(w[2], value)) return false;
                if (keyword == "counter")
                    world.counters[static_cast<int16_t>(id)] = value;
                else
                    world.markers[static_cast<int16_t>(id)] = static_cast<int16_t>(value);
                return true;
            });
        if (keyword == "property") return property(w, text, length);
        if (keyword == "fetch" || keyword == "read") {
            if (w.size() != 2) return fail("expects one URL");
            (keyword == "fetch" ? world.fetches : world.reads).emplace_back(w[1]);
            return true;
        }
        if (keyword == "background") {
            if (w.size() != 2 || !colour(w[1], world.background)) return fail("expects a colour #rrggbb");
            return true;
        }
        return fail("unknown keyword " + std::string(keyword));
    }

    bool fail(const std::string& reason) {
        error = reason;
        return false;
    }

  private:
    template <typename Read> bool pair(const std::vector<std::string_view>& w, Read read) {
        if (w.size() != 3) return fail("expects a name and a value");
        return read() || fail("bad number");
    }

    // entity <id> <name> box <x> <y> <z> <w> <h> <d> #rrggbb [hidden] [link <url> [<target>]] [event <a> <b>]
    bool entity(const std::vector<std::string_view>& w) {
        if (w.size() < 11) return fail("entity expects id, name, shape, position, size and colour");
        Entity e;
        if (!integer(w[1], e.id) || e.id <= 0) return fail("bad entity id");
        if (world.entity(e.id)) return fail("entity id used twice");
        if (world.entities.size() >= WORLD_MAX_ENTITIES)
            return fail("more than " + std::to_string(WORLD_MAX_ENTITIES) + " entities");
        e.name.assign(w[2].data(), w[2].size());
        if (w[3] != "box") return fail("unknown shape " + std::string(w[3]));
        for (int i = 0; i < 3; ++i) {
            if (!integer(w[4 + i], e.position[i]) || !coordinateFits(e.position[i]))
                return fail("bad entity position");
            if (!number(w[7 + i], e.size[i]) || !sizeFits(e.size[i])) return fail("bad entity size");
        }
        if (!colour(w[10], e.colour)) return fail("bad entity colour");
        for (size_t i = 11; i < w.size(); ++i) {
            if (w[i] == "hidden") {
                e.shown = false;
            } else if (w[i] == "link" && i + 1 < w.size()) {
                // A second link replaces the URL, and the target when it names one.
                auto link = std::make_shared<EntityLink>(e.link ? *e.link : EntityLink());
                link->url.assign(w[i + 1].data(), w[i + 1].size());
                ++i;
                if (i + 1 < w.size() && w[i + 1] != "event" && w[i + 1] != "hidden") {
                    link->target.assign(w[i + 1].data(), w[i + 1].size());
                    ++i;
                }
                e.link = std::move(link);
            } else if (w[i] == "event" && i + 2 < w.size()) {
                e.hasEvent = true;
                if (!integer(w[i + 1], e.event[0]) || !integer(w[i + 2], e.event[1]))
                    return fail("bad event");
                i += 2;
            } else {
                return fail("unknown entity option " + std::string(w[i]));
            }
        }
        world.add(std::move(e));
        return true;
    }

    // viewpoint <id> <x> <y> <z> <yaw> <pitch>
    bool viewpoint(const std::vector<std::string_view>& w) {
        if (w.size() != 7) return fail("viewpoint expects id, position, yaw and pitch");
        Viewpoint v;
        if (!integer(w[1], v.id)) return fail("bad viewpoint id");
        for (int i = 0; i < 3; ++i)
            if (!number(w[2 + i], v.position[i]) || !coordinateFits(v.position[i]))
                return fail("bad viewpoint position");
        if (!number(w[5], v.yaw) || !number(w[6], v.pitch) || !angleFits(v.yaw) || !angleFits(v.pitch))
            return fail("bad viewpoint angle");
        world.viewpoints.push_back(v);
        return true;
    }

    // property <long|float|string|bool> <first> <second> <value...>
    bool property(const std::vector<std::string_view>& w, const char* text, size_t length) {
        if (w.size() < 4) return fail("property expects a type, two names and a value");
        PropertyName name{std::string(w[2]), std::string(w[3])};
        std::string_view type = w[1];
        if (type == "string") {
            world.strings[name] = restAfter(text, length, 4);
            return true;
        }
        if (w.size() != 5) return fail("property expects one value");
        if (type == "long") {
            int32_t value;
            if (!integer(w[4], value)) return fail("bad long");
            world.longs[name] = value;
            return true;
        }
        if (type == "float") {
            float value;
            if (!number(w[4], value)) return fail("bad float");
            world.floats[name] = value;
            return true;
        }
        if (type == "bool") {
            if (w[4] != "true" && w[4] != "false") return fail("bool is true or false");
            world.bools[name] = w[4] == "true";
            return true;
        }
        return fail("unknown property type " + std::string(type));
    }

    World& world;
    std::string& error;
    std::vector<std::string_view> w; // the words of the line being read
};

Entity* World::entity(int32_t id) {
    uint32_t place = index.find(id);
    return place == EntityIndex::NOT_FOUND ? nullptr : &entities[place];
}

Viewpoint* World::viewpoint(int32_t id) {
    for (Viewpoint& v : viewpoints)
        if (v.id == id) return &v;
    return nullptr;
}

bool World::add(const Entity& e) {
    return add(Entity(e));
}

bool World::add(Entity&& e) {
    if (e.id <= 0 || entities.size() >= WORLD_MAX_ENTITIES) return false;
    if (!index.insert(e.id, static_cast<uint32_t>(entities.size()))) return false;
    if (e.id > highest) highest = e.id;
    entities.push_back(std::move(e));
    return true;
}

void World::reserve(size_t count) {
    if (count > WORLD_MAX_ENTITIES) count = WORLD_MAX_ENTITIES;
    // No more than a world of that many entities holds in any case.
    index.reserve(count);
    entities.reserve(count);
}

void World::remove(int32_t id) {
    uint32_t at = index.find(id);
    if (at == EntityIndex::NOT_FOUND) return;
    index.erase(id);
    retired.insert(id);
    entities.erase(entities.begin() + static_cast<std::ptrdiff_t>(at));
    for (size_t i = at; i < entities.size(); ++i)
        index.move(entities[i].id, static_cast<uint32_t>(i));
}

int32_t World::freshEntityId() {
    if (highest < INT32_MAX) return highest + 1;
    // Past the highest id: the lowest one never held. The search only moves
    // up, since every id below it has been held.
    for (; lowestCandidate > 0 && lowestCandidate < INT32_MAX; ++lowestCandidate)
        if (index.find(lowestCandidate) == EntityIndex::NOT_FOUND && !retired.count(lowestCandidate))
            return lowestCandidate;
    return 0;
}

WorldReader::WorldReader(World& world, std::string& error)
    : parser(new Parser(world, error)), world(world), error(error) {
    world = World();
}

WorldReader::WorldReader(World& world, std::string& error, Continuation from) : WorldReader(world, error) {
    total = from.offset;
    continuation = true;
    lineNumber = 1;
    world.background = NO_BACKGROUND;
}

WorldReader::~WorldReader() {
    delete parser;
}

bool WorldReader::line(const char* text, size_t length) {
    ++lineNumber;
    if (length && text[length - 1] == '\r') --length;
    if (lineNumber == 1) {
        // The magic, then the version.
        if (length < 3 || memcmp(text, "KVW", 3) != 0) {
            error = "no KVW magic";
            return false;
        }
        std::vector<std::string_view> header;
        words(text + 3, length - 3, header);
        if (header.size() != 1 || header[0] != "1") {
            error = "line 1: unknown version";
            return false;
        }
        return true;
    }
    if (!parser->line(text, length)) {
        error = "line " + std::to_string(lineNumber) + ": " + error;
        return false;
    }
    return true;
}

// The shortest entity line: "entity 1 a box 0 0 0 1 1 1 #000000" and its line end.
const size_t SHORTEST_ENTITY_LINE = 36;

void WorldReader::expect(uint64_t size) {
    world.reserve(static_cast<size_t>(std::min<uint64_t>(size / SHORTEST_ENTITY_LINE, WORLD_MAX_ENTITIES)));
}

bool WorldReader::feed(const char* bytes, size_t size) {
    if (failed) return false;
    if (stop) return true;
    uint64_t begins = total; // the file's offset of bytes[0]
    total += size;
    if (total > WORLD_MAX_FILE_BYTES) {
        error = "the file is larger than " + std::to_string(WORLD_MAX_FILE_BYTES) + " bytes";
        return !(failed = true);
    }
    size_t at = 0;
    while (at < size) {
        const char* end = static_cast<const char*>(memchr(bytes + at, '\n', size - at));
        size_t piece = end ? static_cast<size_t>(end - (bytes + at)) : size - at;
        if (partial.empty() && begins + at >= stopOffset) {
            stop = true;
            return true;
        }
        // A line end of CR LF may leave its CR to the next piece: allow one more.
        if (partial.size() + piece > WORLD_MAX_LINE_LENGTH + 1) {
            error = "line " + std::to_string(lineNumber + 1) + ": longer than " +
                    std::to_string(WORLD_MAX_LINE_LENGTH) + " characters";
            return !(failed = true);
        }
        if (!end) {
            partial.append(bytes + at, piece);
            return true;
        }
        bool good;
        if (partial.empty()) {
            good = line(bytes + at, piece);
        } else {
            partial.append(bytes + at, piece);
            good = line(partial.data(), partial.size());
            partial.clear();
        }
        if (!good) return !(failed = true);
        at += piece + 1;
    }
    return true;
}

bool WorldReader::finish() {
    if (failed) return false;
    if (!partial.empty() || lineNumber == 0) {
        std::string last;
        last.swap(partial);
        if (!line(last.data(), last.size())) return !(failed = true);
    }
    if (world.viewpoints.empty() && !continuation) {
        Viewpoint standard;
        standard.id = 1;
        standard.position[2] = -10;
        world.viewpoints.push_back(standard);
    }
    return true;
}

bool sameWorld(const World& a, const World& b) {
    auto sameEntity = [](const Entity& x, const Entity& y) {
        return x.id == y.id && x.name == y.name && std::equal(x.position, x.position + 3, y.position) &&
               std::equal(x.size, x.size + 3, y.size) && x.colour == y.colour && x.shown == y.shown &&
               x.linkUrl() == y.linkUrl() && x.linkTarget() == y.linkTarget() && x.hasEvent == y.hasEvent &&
               x.event[0] == y.event[0] && x.event[1] == y.event[1] && x.gesture == y.gesture;
    };
    auto sameViewpoint = [](const Viewpoint& x, const Viewpoint& y) {
        return x.id == y.id && std::equal(x.position, x.position + 3, y.position) && x.yaw == y.yaw &&
               x.pitch == y.pitch;
    };
    return std::equal(a.entities.begin(), a.entities.end(), b.entities.begin(), b.entities.end(), sameEntity) &&
           std::equal(a.viewpoints.begin(), a.viewpoints.end(), b.viewpoints.begin(), b.viewpoints.end(),
                      sameViewpoint) &&
           a.triggers == b.triggers && a.counters == b.counters && a.markers == b.markers && a.longs == b.longs &&
           a.floats == b.floats && a.strings == b.strings && a.bools == b.bools && a.fetches == b.fetches &&
           a.reads == b.reads && a.background == b.background;
}

bool parseWorld(const std::string& bytes, World& world, std::string& error) {
    WorldReader reader(world, error);
    if (bytes.size() <= WORLD_MAX_FILE_BYTES) reader.expect(bytes.size());
    return reader.feed(bytes.data(), bytes.size()) && reader.finish();
}

namespace {

// Feeds the file's bytes from where it stands to the reader, through one
// buffer of the stack (memory a process touches for the first time costs
// more than the reads themselves), until the reader stops or refuses.
// skipLine leaves out the bytes up to the first line end.
bool feedFile(FILE* file, const std::string& path, WorldReader& reader, std::string& error, bool skipLine) {
    char buffer[65536];
    bool good = true;
    for (size_t got; good && !reader.stopped() && (got = fread(buffer, 1, sizeof buffer, file)) > 0;) {
        size_t at = 0;
        if (skipLine) {
            const char* end = static_cast<const char*>(memchr(buffer, '\n', got));
            if (!end) {
                reader.passOver(got);
                continue;
            }
            skipLine = false;
            at = static_cast<size_t>(end - buffer) + 1;
            reader.passOver(at);
        }
        good = reader.feed(buffer + at, got - at);
    }
    if (good && ferror(file)) {
        error = "cannot read " + path;
        good = false;
    }
    return good;
}

// The later half of a file: its lines from the first that begins at or
// after middle.
struct LaterHalf {
    const std::string* path;
    uint64_t middle, size;
    World world;
    std::string error;
    bool good = false;

    static DWORD WINAPI run(void* parameter) {
        LaterHalf& half = *static_cast<LaterHalf*>(parameter);
        FILE* file = fopen(half.path->c_str(), "rb");
        if (!file) return 0;
        WorldReader reader(half.world, half.error, WorldReader::Continuation{half.middle - 1});
        reader.expect(half.size - half.middle);
        // From the byte before the middle: when it ends a line, the next
        // line begins at the middle itself.
        half.good = _fseeki64(file, static_cast<long long>(half.middle - 1), SEEK_SET) == 0 &&
                    feedFile(file, *half.path, reader, half.error, true) && reader.finish();
        fclose(file);
        return 0;
    }
};

// Adds what the later half of a file gave to the world of the earlier
// half, as reading on would have: its entities after the earlier ones,
// its values over the earlier ones. False when an entity cannot be added
// (its id taken, or the world full).
bool addLaterHalf(World& world, World& later) {
    for (Entity& e : later.entities)
        if (!world.add(std::move(e))) return false;
    world.viewpoints.insert(world.viewpoints.end(), later.viewpoints.begin(), later.viewpoints.end());
    for (auto& value : later.triggers)
        world.triggers[value.first] = value.second;
    for (auto& value : later.counters)
        world.counters[value.first] = value.second;
    for (auto& value : later.markers)
        world.markers[value.first] = value.second;
    for (auto& value : later.longs)
        world.longs[value.first] = value.second;
    for (auto& value : later.floats)
        world.floats[value.first] = value.second;
    for (auto& value : later.strings)
        world.strings[value.first] = std::move(value.second);
    for (auto& value : later.bools)
        world.bools[value.first] = value.second;
    world.fetches.insert(world.fetches.end(), later.fetches.begin(), later.fetches.end());
    world.reads.insert(world.reads.end(), later.reads.begin(), later.reads.end());
    if (later.background != WorldReader::NO_BACKGROUND) world.background = later.background;
    return true;
}

// Reads a large file in two halves at once; false, with the world left
// as it may be, when either half is malformed or they do not fit together:
// the file is then read again in one pass, which finds the first fault and
// says where it lies.
bool loadInHalves(const std::string& path, uint64_t size, World& world, std::string& error) {
    if (size < 2) return false;
    LaterHalf later;
    later.path = &path;
    later.middle = size / 2;
    later.size = size;
    HANDLE thread = CreateThread(nullptr, 0, LaterHalf::run, &later, 0, nullptr);
    if (!thread) return false;
    bool good = false;
    {
        WorldReader reader(world, error);
        reader.expect(size);
        reader.stopAt(later.middle);
        if (FILE* file = fopen(path.c_str(), "rb")) {
            good = feedFile(file, path, reader, error, false);
            fclose(file);
        }
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        good = good && later.good && addLaterHalf(world, later.world) && reader.finish();
    }
    return good;
}

} // namespace

bool loadWorld(const std::string& path, World& world, std::string& error, uint64_t halvesFrom) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        error = "cannot open " + path;
        return false;
    }
    bool good = true;
    long long size = -1;
    if (_fseeki64(file, 0, SEEK_END) == 0) {
        size = _ftelli64(file);
        if (size > static_cast<long long>(WORLD_MAX_FILE_BYTES)) {
            error = "the file is larger than " + std::to_string(WORLD_MAX_FILE_BYTES) + " bytes";
            good = false;
        }
        _fseeki64(file, 0, SEEK_SET);
    }
    if (good && size >= 0 && static_cast<uint64_t>(size) >= halvesFrom &&
        loadInHalves(path, static_cast<uint64_t>(size), world, error)) {
        fclose(file);
        return true;
    }
    if (good) {
        WorldReader reader(world, error);
        if (size > 0) reader.expect(static_cast<uint64_t>(size));
        good = feedFile(file, path, reader, error, false) && reader.finish();
    }
    fclose(file);
    return good;
}
