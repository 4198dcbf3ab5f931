// How read ids are claimed for the session.
//
// Each id is claimed by creating a named kernel object of its own,
// "Local\TavolinURLRead:<id in hex>", in the session's namespace: the creator
// holds the id for as long as it keeps the handle (the read's record keeps
// it until it is destroyed). Creating a named object is atomic in the
// kernel, so when two embeds, in one process or in two, try the same id at
// the same moment exactly one creates it and the other sees
// ERROR_ALREADY_EXISTS and moves on: no lock and no shared counter are needed,
// and a process that dies gives its ids back with its handles. An id whose
// section "URLRead:<id>" a viewer still holds (one that kept it after its
// read was closed) is passed over too, so that no new read shares it.
//
// Each instance counts on from its last id and never goes back, so an id is
// never given twice within an instance, and the first embed of an idle
// session still reads with ids 1, 2, 3, ... as before. Ids stay below 2^31
// (the protocol carries them as positive 32-bit numbers); an instance that
// has reached the end answers no id rather than wrap round to an id it has
// given before. The search is bounded: only names held right now are passed
// over, and no session holds that many reads at once.
#include "ReadIds.h"

#include <cstdio>

#include "../viewer/Sections.h"

namespace {

const int32 LARGEST_READ_ID = 0x7FFFFFFF;
const int READ_ID_TRIES = 65536;

// The name that holds a read id for the session.
struct ReadIdClaimName {
    explicit ReadIdClaimName(int32 id) {
        snprintf(text, sizeof text, "Local\\TavolinURLRead:%lx", static_cast<unsigned long>(id));
    }
    char text[48];
};

// Whether some viewer still holds the section of that id.
bool sectionHeld(int32 id) {
    HANDLE section = OpenFileMappingA(FILE_MAP_READ, FALSE, UrlReadSectionName(id).text);
    if (!section) return false;
    CloseHandle(section);
    return true;
}

} // namespace

int32 claimReadId(int32 after, HANDLE* claim) {
    *claim = nullptr;
    if (after < 0) return 0;
    for (int tries = 0; tries < READ_ID_TRIES && after < LARGEST_READ_ID; ++tries) {
        int32 id = ++after;
        HANDLE held = CreateEventA(nullptr, TRUE, FALSE, ReadIdClaimName(id).text);
        // An object of that name made by someone else, of any type, means the id is taken.
        bool created = held && GetLastError() != ERROR_ALREADY_EXISTS;
        if (created && !sectionHeld(id)) {
            *claim = held;
            return id;
        }
        if (held) CloseHandle(held);
    }
    return 0;
}
