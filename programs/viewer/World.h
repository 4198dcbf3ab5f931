// What the reference viewer holds and shows: the world read from its file,
// and the state that the plug-in's requests change.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct Entity {
    int32_t id = 0;
    std::string name;
    std::string shape = "box";
    int32_t position[3] = {0, 0, 0}; // x, y, z in world units
    float size[3] = {1, 1, 1};       // width, height, depth
    uint32_t colour = 0xFFFFFF;      // 0xRRGGBB
    bool shown = true;
    std::string linkUrl, linkTarget;
    bool hasEvent = false; // a click raises the scripting-language event
    int32_t event[2] = {0, 0};
    int32_t gesture = 0; // the last gesture asked for
};

struct Viewpoint {
    int32_t id = 0;
    float position[3] = {0, 0, 0};
    float yaw = 0, pitch = 0; // degrees
};

// A property is named by two strings.
typedef std::pair<std::string, std::string> PropertyName;

struct World {
    int version = 0;
    std::vector<Entity> entities;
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

    Entity* entity(int32_t id);
    Viewpoint* viewpoint(int32_t id);
    int32_t nextEntityId() const;
};

// Parses a world file's bytes. On failure answers false with the line and
// the reason in error.
bool parseWorld(const std::string& bytes, World& world, std::string& error);
