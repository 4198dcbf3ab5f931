// Where each entity lies in the world's list, by id, without an allocation
// for each entity. Ids up to twice the number of entities made room for,
// as a world's ids mostly are, are looked up directly in an array of
// places, which a world whose ids run in order walks in order; any other
// id in an open-addressed table of (id, place) pairs, probed linearly and
// kept at most half full. Ids are positive, so an id of 0 marks a free slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class EntityIndex {
  public:
    static constexpr uint32_t NOT_FOUND = UINT32_MAX;

    size_t size() const { return used + directCount; }
    // Makes room for this many ids in all, so that adding them does not
    // rebuild the table step by step: the ids up to twice as many are
    // looked up directly from then on.
    void reserve(size_t count) {
        size_t wanted = count * 2 + 1;
        if (wanted <= direct.size()) return;
        // Ids of the table that the array now covers move into it.
        direct.resize(wanted, NOT_FOUND);
        std::vector<Slot> old;
        old.swap(slots);
        used = 0;
        for (const Slot& s : old)
            if (s.id != 0) insert(s.id, s.place);
    }
    // The place of an id, or NOT_FOUND.
    uint32_t find(int32_t id) const {
        if (id <= 0) return NOT_FOUND;
        if (static_cast<size_t>(id) < direct.size()) return direct[static_cast<size_t>(id)];
        if (slots.empty()) return NOT_FOUND;
        for (size_t at = home(id);; at = (at + 1) & mask()) {
            if (slots[at].id == id) return slots[at].place;
            if (slots[at].id == 0) return NOT_FOUND;
        }
    }
    // Adds an id that is not there; false when it is, or is not positive.
    bool insert(int32_t id, uint32_t place) {
        if (id <= 0 || place == NOT_FOUND) return false;
        if (static_cast<size_t>(id) < direct.size()) {
            uint32_t& at = direct[static_cast<size_t>(id)];
            if (at != NOT_FOUND) return false;
            at = place;
            ++directCount;
            return true;
        }
        if ((used + 1) * 2 > slots.size()) rebuild(slots.empty() ? 16 : slots.size() * 2);
        size_t at = home(id);
        for (; slots[at].id != 0; at = (at + 1) & mask())
            if (slots[at].id == id) return false;
        slots[at] = {id, place};
        ++used;
        return true;
    }
    // Moves an id that is there to another place.
    void move(int32_t id, uint32_t place) {
        if (id <= 0 || place == NOT_FOUND) return;
        if (static_cast<size_t>(id) < direct.size()) {
            uint32_t& at = direct[static_cast<size_t>(id)];
            if (at != NOT_FOUND) at = place;
            return;
        }
        if (slots.empty()) return;
        for (size_t at = home(id); slots[at].id != 0; at = (at + 1) & mask())
            if (slots[at].id == id) {
                slots[at].place = place;
                return;
            }
    }
    void erase(int32_t id) {
        if (id <= 0) return;
        if (static_cast<size_t>(id) < direct.size()) {
            uint32_t& at = direct[static_cast<size_t>(id)];
            if (at != NOT_FOUND) --directCount;
            at = NOT_FOUND;
            return;
        }
        if (slots.empty()) return;
        size_t at = home(id);
        while (slots[at].id != id) {
            if (slots[at].id == 0) return;
            at = (at + 1) & mask();
        }
        // The ids after it in its run move back into the gap when their
        // home lies at or before it, so that no lookup stops short.
        for (size_t next = (at + 1) & mask(); slots[next].id != 0; next = (next + 1) & mask()) {
            size_t wanted = home(slots[next].id);
            bool stays = at < next ? (wanted > at && wanted <= next) : (wanted > at || wanted <= next);
            if (stays) continue;
            slots[at] = slots[next];
            at = next;
        }
        slots[at] = {0, 0};
        --used;
    }

  private:
    struct Slot {
        int32_t id;
        uint32_t place;
    };
    size_t mask() const { return slots.size() - 1; }
    // The id's bits mixed (a 32-bit finaliser), so that ids with a common
    // pattern, such as many multiples of a power of two, spread out.
    size_t home(int32_t id) const {
        uint32_t h = static_cast<uint32_t>(id);
        h ^= h >> 16;
        h *= 0x85EBCA6Bu;
        h ^= h >> 13;
        h *= 0xC2B2AE35u;
        h ^= h >> 16;
        return h & mask();
    }
    void rebuild(size_t size) {
        std::vector<Slot> old(size, Slot{0, 0});
        old.swap(slots);
        used = 0;
        for (const Slot& s : old)
            if (s.id != 0) {
                size_t at = home(s.id);
                while (slots[at].id != 0)
                    at = (at + 1) & mask();
                slots[at] = s;
                ++used;
            }
    }

    std::vector<uint32_t> direct; // by id: the place, or NOT_FOUND
    size_t directCount = 0;       // ids in direct
    std::vector<Slot> slots;      // a power of two of them, or none
    size_t used = 0;              // ids in slots
};
