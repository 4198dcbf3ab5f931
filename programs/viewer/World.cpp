#include "World.h"

#include <cstdlib>
#include <sstream>

namespace {

bool number(const std::string& text, float& value) {
    char* end = nullptr;
    value = strtof(text.c_str(), &end);
    return !text.empty() && end && *end == '\0';
}

bool integer(const std::string& text, int32_t& value) {
    char* end = nullptr;
    long parsed = strtol(text.c_str(), &end, 0);
    value = static_cast<int32_t>(parsed);
    return !text.empty() && end && *end == '\0';
}

bool colour(const std::string& text, uint32_t& value) {
    if (text.size() != 7 || text[0] != '#') return false;
    char* end = nullptr;
    value = static_cast<uint32_t>(strtoul(text.c_str() + 1, &end, 16));
    return end && *end == '\0';
}

std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> result;
    for (std::string word; in >> word;)
        result.push_back(word);
    return result;
}

// The text after the first n words of the line.
std::string restAfter(const std::string& line, size_t n) {
    size_t at = 0;
    for (size_t i = 0; i < n; ++i) {
        at = line.find_first_not_of(" \t", at);
        at = line.find_first_of(" \t", at);
        if (at == std::string::npos) return "";
    }
    at = line.find_first_not_of(" \t", at);
    return at == std::string::npos ? "" : line.substr(at);
}

class Parser {
  public:
    Parser(World& world, std::string& error) : world(world), error(error) {}

    bool line(const std::string& text) {
        std::vector<std::string> w = words(text);
        if (w.empty() || w[0][0] == '#') return true;
        const std::string& keyword = w[0];
        if (keyword == "entity") return entity(w);
        if (keyword == "viewpoint") return viewpoint(w);
        if (keyword == "trigger")
            return pair(w, [&] {
                int32_t value;
                if (!integer(w[2], value)) return false;
                world.triggers[w[1]] = static_cast<int16_t>(value);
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
        if (keyword == "property") return property(w, text);
        if (keyword == "fetch" || keyword == "read") {
            if (w.size() != 2) return fail("expects one URL");
            (keyword == "fetch" ? world.fetches : world.reads).push_back(w[1]);
            return true;
        }
        if (keyword == "background") {
            if (w.size() != 2 || !colour(w[1], world.background)) return fail("expects a colour #rrggbb");
            return true;
        }
        return fail("unknown keyword " + keyword);
    }

    bool fail(const std::string& reason) {
        error = reason;
        return false;
    }

  private:
    template <typename Read> bool pair(const std::vector<std::string>& w, Read read) {
        if (w.size() != 3) return fail("expects a name and a value");
        return read() || fail("bad number");
    }

    // entity <id> <name> box <x> <y> <z> <w> <h> <d> #rrggbb [hidden] [link <url> [<target>]] [event <a> <b>]
    bool entity(const std::vector<std::string>& w) {
        if (w.size() < 11) return fail("entity expects id, name, shape, position, size and colour");
        Entity e;
        if (!integer(w[1], e.id) || e.id <= 0) return fail("bad entity id");
        if (world.entity(e.id)) return fail("entity id used twice");
        e.name = w[2];
        e.shape = w[3];
        if (e.shape != "box") return fail("unknown shape " + e.shape);
        for (int i = 0; i < 3; ++i) {
            if (!integer(w[4 + i], e.position[i])) return fail("bad entity position");
            if (!number(w[7 + i], e.size[i]) || e.size[i] <= 0) return fail("bad entity size");
        }
        if (!colour(w[10], e.colour)) return fail("bad entity colour");
        for (size_t i = 11; i < w.size(); ++i) {
            if (w[i] == "hidden") {
                e.shown = false;
            } else if (w[i] == "link" && i + 1 < w.size()) {
                e.linkUrl = w[++i];
                if (i + 1 < w.size() && w[i + 1] != "event" && w[i + 1] != "hidden") e.linkTarget = w[++i];
            } else if (w[i] == "event" && i + 2 < w.size()) {
                e.hasEvent = true;
                if (!integer(w[i + 1], e.event[0]) || !integer(w[i + 2], e.event[1]))
                    return fail("bad event");
                i += 2;
            } else {
                return fail("unknown entity option " + w[i]);
            }
        }
        world.entities.push_back(e);
        return true;
    }

    // viewpoint <id> <x> <y> <z> <yaw> <pitch>
    bool viewpoint(const std::vector<std::string>& w) {
        if (w.size() != 7) return fail("viewpoint expects id, position, yaw and pitch");
        Viewpoint v;
        if (!integer(w[1], v.id)) return fail("bad viewpoint id");
        for (int i = 0; i < 3; ++i)
            if (!number(w[2 + i], v.position[i])) return fail("bad viewpoint position");
        if (!number(w[5], v.yaw) || !number(w[6], v.pitch)) return fail("bad viewpoint angle");
        world.viewpoints.push_back(v);
        return true;
    }

    // property <long|float|string|bool> <first> <second> <value...>
    bool property(const std::vector<std::string>& w, const std::string& text) {
        if (w.size() < 4) return fail("property expects a type, two names and a value");
        PropertyName name(w[2], w[3]);
        const std::string& type = w[1];
        if (type == "string") {
            world.strings[name] = restAfter(text, 4);
            return true;
        }
        if (w.size() != 5) return fail("property expects one value");
        if (type == "long") return integer(w[4], world.longs[name]) || fail("bad long");
        if (type == "float") return number(w[4], world.floats[name]) || fail("bad float");
        if (type == "bool") {
            if (w[4] != "true" && w[4] != "false") return fail("bool is true or false");
            world.bools[name] = w[4] == "true";
            return true;
        }
        return fail("unknown property type " + type);
    }

    World& world;
    std::string& error;
};

} // namespace

Entity* World::entity(int32_t id) {
    for (Entity& e : entities)
        if (e.id == id) return &e;
    return nullptr;
}

Viewpoint* World::viewpoint(int32_t id) {
    for (Viewpoint& v : viewpoints)
        if (v.id == id) return &v;
    return nullptr;
}

int32_t World::nextEntityId() const {
    int32_t highest = 0;
    for (const Entity& e : entities)
        if (e.id > highest) highest = e.id;
    return highest + 1;
}

bool parseWorld(const std::string& bytes, World& world, std::string& error) {
    world = World();
    if (bytes.compare(0, 3, "KVW") != 0) {
        error = "no KVW magic";
        return false;
    }
    std::istringstream in(bytes.substr(3));
    std::string line;
    std::getline(in, line);
    std::vector<std::string> header = words(line);
    if (header.size() != 1 || header[0] != "1") {
        error = "line 1: unknown version";
        return false;
    }
    world.version = 1;
    Parser parser(world, error);
    for (int number = 2; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!parser.line(line)) {
            error = "line " + std::to_string(number) + ": " + error;
            return false;
        }
    }
    if (world.viewpoints.empty()) {
        Viewpoint standard;
        standard.id = 1;
        standard.position[2] = -10;
        world.viewpoints.push_back(standard);
    }
    return true;
}
