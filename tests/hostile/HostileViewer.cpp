// A hostile stand-in for the viewer: with a fixed seed, a bounded count of
// messages and a time bound, it sends the plug-in windows named on its
// command line a random mixture of well-formed and malformed traffic, and
// checks every answer against the answers the protocol allows for it.
//
// Command line: seed count seconds logPath passAnswer query4 query5 window...
//   passAnswer  what the browser's own window procedure answers to private
//               messages; messages outside the plug-in's table must get it
//   query4/5    the plug-in's answers to PWM_QUERY selectors 4 and 5 for
//               the host browser's version
//
// The log holds one line per class of traffic ("class <name> sent <n> posted
// <n> violations <n> answers <value>x<count> ..."), the totals, how many
// fetches, reads and links of the URL table it sent, allowed and refused
// ("urls <kind> allowed <n> refused <n>"), and one line per violation found
// (the first hundred).
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Pattern.h"
#include "Random.h"
#include "UrlTable.h"
#include "viewer/Sections.h"
#include "viewer/protocol.h"

namespace {

enum TrafficClass {
    T_STATUS,
    T_GET_URL,
    T_READY_OWN,
    T_READY_OTHER,
    T_READ_OPEN,
    T_READ_CLOSE,
    T_READ_BLOCK,
    T_READ_BLOCK_SMALL_SECTION,
    T_READ_BLOCK_GARBAGE,
    T_READ_BYTE,
    T_QUERY,
    T_SILENT,
    T_OUT_OF_VIDEO_MEMORY,
    T_FETCH_FILE,
    T_CANCEL_FETCH,
    T_EVENTS,
    T_MOVEMENT_VALUES,
    T_COPYDATA_RECORD,
    T_COPYDATA_LINK,
    T_COPYDATA_OTHER_KIND,
    T_NEIGHBOURS,
    T_POSTED,
    T_OUT_OF_VIDEO_MEMORY_BURST,
    T_NESTED,
    T_COUNT
};

struct ClassInfo {
    const char* name;
    unsigned weight; // relative frequency in the mixture
};

const ClassInfo classes[T_COUNT] = {
    {"status", 6},
    {"get-url", 3},
    {"viewer-ready-own", 2},
    {"viewer-ready-other", 2},
    {"read-open", 6},
    {"read-close", 6},
    {"read-block", 10},
    {"read-block-small-section", 3},
    {"read-block-garbage", 8},
    {"read-byte", 8},
    {"query", 3},
    {"silent", 2},
    {"out-of-video-memory", 0}, // chosen by its own rare draw
    {"fetch-file", 5},
    {"cancel-fetch", 5},
    {"events", 4},
    {"movement-values", 3},
    {"copydata-record", 6},
    {"copydata-link", 5},
    {"copydata-other-kind", 3},
    {"neighbours", 4},
    {"posted", 6},
    {"out-of-video-memory-burst", 0}, // chosen by its own rare draw
    {"nested", 0},                    // sent from inside the plug-in's own sends to us
};

struct Tally {
    unsigned sent = 0, posted = 0, violations = 0;
    std::map<long, unsigned> answers;
};

// What this side knows of one plug-in window's instance.
struct Target {
    HWND window;
    int32_t fetchesAsked = 0;
    int32_t lastReadId = 0; // read ids only grow within an embed, and may skip those other embeds hold
    std::set<int32_t> openReads, closedReads, givenFetches;
    std::set<int32_t> refusedReads; // reads of URLs the plug-in must refuse: they serve nothing
    std::map<int32_t, uint32_t> served; // bytes taken so far per open read
    bool uncertain = false;             // an answer was lost: ids can no longer be checked
};

struct Run {
    Random random{1};
    std::vector<Target> targets;
    HWND own = nullptr;
    LRESULT passAnswer = 0;
    long query4 = 0, query5 = 0;
    Tally tallies[T_COUNT];
    unsigned timeouts = 0, notices = 0, movementRecords = 0, messages = 0;
    std::vector<std::string> violationLines;
    int nesting = 0;
    unsigned readsAlongside = 0; // blocks of one embed's read served while another embed's section was held
    // Requests of the URL table sent, by kind (fetch, read, link), allowed and refused.
    unsigned urlsSent[3][2] = {};
    // The request numbers of fetches of refused URLs: never VWM_FETCH_DONE.
    std::map<LPARAM, const TableUrl*> refusedFetches;
    unsigned refusedFetchesFailed = 0; // of them, reported with VWM_FETCH_FAILED
};

enum UrlKind { URL_FETCH, URL_READ, URL_LINK };
const char* const URL_KIND_NAMES[] = {"fetch", "read", "link"};

Run run;

void violation(TrafficClass kind, UINT message, WPARAM wParam, LPARAM lParam, long got, const char* format,
               ...) {
    ++run.tallies[kind].violations;
    if (run.violationLines.size() >= 100) return;
    char want[256];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(want, sizeof want, format, arguments);
    va_end(arguments);
    char line[512];
    snprintf(line, sizeof line, "violation %s message=%u wParam=0x%lx lParam=0x%lx got=%ld want %s",
             classes[kind].name, message, static_cast<unsigned long>(wParam),
             static_cast<unsigned long>(lParam), got, want);
    run.violationLines.push_back(line);
}

// Sends and waits for the answer; false when none came in time.
bool send(TrafficClass kind, HWND window, UINT message, WPARAM wParam, LPARAM lParam, long& answer) {
    ++run.tallies[kind].sent;
    ++run.messages;
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_NORMAL, 10000, &result)) {
        ++run.timeouts;
        violation(kind, message, wParam, lParam, 0, "an answer within 10 s");
        return false;
    }
    answer = static_cast<long>(static_cast<int32_t>(result));
    std::map<long, unsigned>& answers = run.tallies[kind].answers;
    if (answers.size() < 12 || answers.count(answer)) ++answers[answer];
    return true;
}

void post(TrafficClass kind, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ++run.tallies[kind].posted;
    ++run.messages;
    PostMessageA(window, message, wParam, lParam);
}

void expectOne(TrafficClass kind, UINT message, WPARAM wParam, LPARAM lParam, long got, long want) {
    if (got != want) violation(kind, message, wParam, lParam, got, "%ld", want);
}

// --- atoms the viewer owns ------------------------------------------------

std::string randomText(size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        char c =
            static_cast<char>(run.random.oneIn(4) ? run.random.between(1, 255) : run.random.between(32, 126));
        text += c;
    }
    return text;
}

// An atom parameter of every sort: the viewer's own atoms of texts from empty
// to 255 characters, atoms that do not exist, integer atoms, 0, and garbage
// in the high word. Owned atoms land in owned, to be checked and deleted.
DWORD atomParameter(std::vector<ATOM>& owned, const std::string* text = nullptr) {
    DWORD value = 0;
    switch (text ? 0 : run.random.below(7)) {
    case 0:
    case 1: {
        std::string t = text ? *text : randomText(run.random.below(40));
        value = GlobalAddAtomA(t.c_str());
        break;
    }
    case 2:
        value = GlobalAddAtomA(std::string(255, static_cast<char>('a' + run.random.below(26))).c_str());
        break;
    case 3: // an atom that does not exist
        for (int tries = 0; tries < 20; ++tries) {
            ATOM candidate = static_cast<ATOM>(0xC000 + run.random.below(0x4000));
            char name[8];
            if (!GlobalGetAtomNameA(candidate, name, sizeof name)) {
                value = candidate;
                break;
            }
        }
        return value;
    case 4: // an integer atom
        return 1 + run.random.below(0xBFFE);
    case 5:
        return 0;
    default: {
        value = GlobalAddAtomA(randomText(1 + run.random.below(255)).c_str());
        if (value) owned.push_back(static_cast<ATOM>(value));
        return value | (run.random.next() << 16);
    }
    }
    if (value) owned.push_back(static_cast<ATOM>(value));
    return value;
}

// The plug-in reads the viewer's atoms and never deletes them: each must
// still be there after the answer. Then the viewer deletes its own.
void releaseAtoms(TrafficClass kind, UINT message, std::vector<ATOM>& owned, bool checked) {
    for (ATOM atom : owned) {
        // An atom of the empty text has a name of length 0: only the error tells.
        char name[ATOM_NAME_SIZE];
        SetLastError(ERROR_SUCCESS);
        bool present = GlobalGetAtomNameA(atom, name, sizeof name) > 0 || GetLastError() == ERROR_SUCCESS;
        if (checked && !present)
            violation(kind, message, atom, 0, 0, "the viewer's atom still present after the answer");
        GlobalDeleteAtom(atom);
    }
    owned.clear();
}

// --- shared sections ------------------------------------------------------

class Section {
  public:
    Section(uint32_t id, uint32_t size) {
        handle = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, size,
                                    UrlReadSectionName(id).text);
        if (handle && GetLastError() == ERROR_ALREADY_EXISTS) { // somebody else's: not ours to judge
            CloseHandle(handle);
            handle = nullptr;
            foreign = true;
        }
        if (handle)
            view = static_cast<unsigned char*>(MapViewOfFile(handle, FILE_MAP_ALL_ACCESS, 0, 0, size));
        if (view) memset(view, 0xEE, size);
    }
    ~Section() {
        if (view) UnmapViewOfFile(view);
        if (handle) CloseHandle(handle);
    }
    Section(const Section&) = delete;
    Section& operator=(const Section&) = delete;
    unsigned char* view = nullptr;
    bool foreign = false; // a section of that name was somebody else's

  private:
    HANDLE handle = nullptr;
};

// --- the traffic ----------------------------------------------------------

Target& anyTarget() {
    return run.targets[run.random.below(static_cast<uint32_t>(run.targets.size()))];
}

// A read id of every sort: open, closed, never given, another window's, odd values.
int32_t readIdFor(Target& target) {
    switch (run.random.below(6)) {
    case 0:
    case 1:
        if (!target.openReads.empty()) {
            auto it = target.openReads.begin();
            std::advance(it, run.random.below(static_cast<uint32_t>(target.openReads.size())));
            return *it;
        }
        return 1;
    case 2:
        if (!target.closedReads.empty()) return *target.closedReads.begin();
        return target.lastReadId + 1;
    case 3: {
        Target& other = anyTarget();
        return other.openReads.empty() ? 1 : *other.openReads.rbegin();
    }
    case 4:
        return target.lastReadId + 1 + run.random.below(1000);
    default: {
        const int32_t odd[] = {0, -1, -2, 0x7FFFFFFF, static_cast<int32_t>(0x80000000), 65536};
        return odd[run.random.below(6)];
    }
    }
}

bool isOpen(const Target& target, int32_t id) {
    return target.openReads.count(id) != 0;
}

// Checks the answer of a block or byte read of an open read and keeps count
// of the bytes served; data, when given, is what landed in the section.
void checkServed(TrafficClass kind, UINT message, WPARAM wParam, LPARAM lParam, Target& target, int32_t id,
                 long answer, const unsigned char* data) {
    if (target.refusedReads.count(id)) {
        // The plug-in refused its URL: the read ended at once, with no byte.
        if (message == PWM_URL_READ_BYTE ? answer >= 0 : answer > 0)
            violation(kind, message, wParam, lParam, answer, "no byte from a read of a refused URL");
        return;
    }
    uint32_t& served = target.served[id];
    if (message == PWM_URL_READ_BYTE) {
        if (answer >= 0) {
            unsigned char want = patternByte(served);
            if (answer != want)
                violation(kind, message, wParam, lParam, answer, "byte %u of the stream (%u)", served, want);
            ++served;
        }
        return;
    }
    if (answer <= 0) return;
    if (data) {
        for (long i = 0; i < answer; ++i) {
            if (data[i] == patternByte(served + static_cast<uint32_t>(i))) continue;
            violation(kind, message, wParam, lParam, answer, "the stream's bytes from %u (byte %ld differs)",
                      served, i);
            break;
        }
    }
    served += static_cast<uint32_t>(answer);
}

// Parses a block request's text exactly as the protocol reads it.
// The size is the product formed wide, never its low 32 bits.
void parseBlock(const std::string& text, uint64_t& size, uint32_t& id) {
    std::vector<char> copy(text.begin(), text.end());
    copy.push_back('\0');
    uint32_t numbers[3] = {0, 0, 0};
    int count = 0;
    for (char* token = strtok(copy.data(), " "); token && count < 3; token = strtok(nullptr, " "))
        numbers[count++] = static_cast<uint32_t>(strtoul(token, nullptr, 0));
    size = static_cast<uint64_t>(numbers[0]) * numbers[1];
    id = numbers[2];
}

void readOpen(Target& target);

// Two embeds reading at once, as a page with two worlds (or two browsers)
// does: while this read's section still holds the block just served,
// another embed's open read takes a block through a section of its own id.
// The two ids differ, and this section keeps this read's bytes.
void readAlongside(Target& target, int32_t id, const unsigned char* view, long served) {
    Target* pick = &anyTarget();
    for (size_t i = 0; pick == &target && i < run.targets.size(); ++i)
        pick = &run.targets[i];
    Target& other = *pick;
    if (&other == &target || other.uncertain) return;
    if (other.openReads.empty()) readOpen(other); // one that may have no bytes yet: it answers -1
    if (other.uncertain || other.openReads.empty()) return;
    auto it = other.openReads.begin();
    std::advance(it, run.random.below(static_cast<uint32_t>(other.openReads.size())));
    int32_t otherId = *it;
    if (otherId == id) {
        violation(T_READ_BLOCK, PWM_URL_READ_BLOCK, 0, otherId, otherId,
                  "another embed's read under another id than %d", id);
        return;
    }
    std::vector<unsigned char> mine(view, view + served);
    const uint32_t SIZE = 512;
    Section section(static_cast<uint32_t>(otherId), SIZE);
    if (!section.view) return;
    ATOM atom = GlobalAddAtomA(("512 1 " + std::to_string(otherId)).c_str());
    if (!atom) return;
    std::vector<ATOM> owned{atom};
    long answer;
    if (send(T_READ_BLOCK, other.window, PWM_URL_READ_BLOCK, 0, atom, answer) && !other.uncertain) {
        if (answer < -1 || answer > static_cast<long>(SIZE))
            violation(T_READ_BLOCK, PWM_URL_READ_BLOCK, 0, atom, answer, "-1 to %u", SIZE);
        else
            checkServed(T_READ_BLOCK, PWM_URL_READ_BLOCK, 0, atom, other, otherId, answer, section.view);
        if (memcmp(mine.data(), view, mine.size()) != 0)
            violation(T_READ_BLOCK, PWM_URL_READ_BLOCK, 0, atom, answer,
                      "read %d's section to keep its bytes while read %d of another embed was served", id,
                      otherId);
        ++run.readsAlongside;
    }
    releaseAtoms(T_READ_BLOCK, PWM_URL_READ_BLOCK, owned, true);
}

void blockRead(TrafficClass kind, Target& target) {
    int32_t id = readIdFor(target);
    std::string text;
    uint32_t sectionSize = 0;
    if (kind == T_READ_BLOCK_GARBAGE) {
        switch (run.random.below(7)) {
        case 0:
            text = randomText(run.random.below(60));
            break;
        case 1: // a huge product
            text = "0xFFFF 0x10001 " + std::to_string(id);
            break;
        case 2:
            text = std::to_string(run.random.next()) + " " + std::to_string(run.random.next()) + " " +
                   std::to_string(id);
            break;
        case 3: // octal and hexadecimal, runs of blanks, missing numbers
            text = "010   0x2 " + std::to_string(id);
            break;
        case 4:
            text = std::to_string(1 + run.random.below(64));
            break;
        case 5:
            text = "-5 -7 " + std::to_string(id);
            break;
        default:
            text = "  " + std::to_string(run.random.below(4)) + "\t1\n" + std::to_string(id) + " junk";
            break;
        }
        if (run.random.oneIn(2)) sectionSize = 64 + run.random.below(4096);
    } else {
        uint32_t size = 1 + run.random.below(run.random.oneIn(8) ? 65536 : 700);
        uint32_t count = 1 + run.random.below(3);
        text = std::to_string(size) + " " + std::to_string(count) + " " + std::to_string(id);
        sectionSize = size * count;
        if (kind == T_READ_BLOCK_SMALL_SECTION)
            sectionSize = sectionSize > 1 ? run.random.below(sectionSize) + 1 : 1;
        if (sectionSize < 1) sectionSize = 1;
    }
    uint64_t size;
    uint32_t parsedId;
    parseBlock(text, size, parsedId);
    Section section(parsedId, sectionSize ? sectionSize : 1);
    // What the plug-in may serve: no more than asked and than the section
    // really holds (whole pages); nothing without a section.
    const uint64_t PAGE = 4096;
    uint64_t room = section.view ? ((sectionSize ? sectionSize : 1) + PAGE - 1) / PAGE * PAGE : 0;
    uint64_t bound = size < room ? size : room;
    if (section.foreign) bound = size; // what it holds is not known here

    std::vector<ATOM> owned;
    ATOM atom = GlobalAddAtomA(text.c_str());
    if (atom) owned.push_back(atom);
    long answer;
    LPARAM lParam = atom;
    if (send(kind, target.window, PWM_URL_READ_BLOCK, 0, lParam, answer) && !target.uncertain) {
        int32_t readId = static_cast<int32_t>(parsedId);
        if (!atom) {
            expectOne(kind, PWM_URL_READ_BLOCK, 0, lParam, answer, 0);
        } else if (size == 0 || !isOpen(target, readId)) {
            expectOne(kind, PWM_URL_READ_BLOCK, 0, lParam, answer, 0);
        } else if (answer < -1 || static_cast<uint64_t>(answer > 0 ? answer : 0) > bound) {
            violation(kind, PWM_URL_READ_BLOCK, 0, lParam, answer, "-1 to %lu (asked and the section's room)",
                      static_cast<unsigned long>(bound));
        } else {
            checkServed(kind, PWM_URL_READ_BLOCK, 0, lParam, target, readId, answer, section.view);
            if (kind == T_READ_BLOCK && answer > 0 && section.view) readAlongside(target, readId, section.view, answer);
        }
    }
    releaseAtoms(kind, PWM_URL_READ_BLOCK, owned, true);
}

void byteRead(TrafficClass kind, Target& target) {
    int32_t id = readIdFor(target);
    long answer;
    if (!send(kind, target.window, PWM_URL_READ_BYTE, run.random.next(), id, answer) || target.uncertain)
        return;
    if (!isOpen(target, id)) {
        expectOne(kind, PWM_URL_READ_BYTE, 0, id, answer, -1);
    } else if (answer < -2 || answer > 255) {
        violation(kind, PWM_URL_READ_BYTE, 0, id, answer, "-2 to 255");
    } else {
        checkServed(kind, PWM_URL_READ_BYTE, 0, id, target, id, answer, nullptr);
    }
}

// A fetch or read URL of the table: allowed ones three times in four, so
// that most reads serve bytes to check.
const TableUrl& requestUrl() {
    for (;;) {
        const TableUrl& url = FETCH_URLS[run.random.below(static_cast<uint32_t>(FETCH_URL_COUNT))];
        if (!url.refused || run.random.oneIn(3)) return url;
    }
}

void readOpen(Target& target) {
    std::vector<ATOM> owned;
    const TableUrl* table = run.random.oneIn(4) ? nullptr : &requestUrl();
    std::string url = table ? table->url : "";
    DWORD first = atomParameter(owned, table ? &url : nullptr);
    if (table) ++run.urlsSent[URL_READ][table->refused];
    DWORD second = atomParameter(owned);
    long answer;
    if (!send(T_READ_OPEN, target.window, PWM_URL_READ_OPEN, first, second, answer)) {
        target.uncertain = true;
    } else if (!target.uncertain) {
        int32_t id = static_cast<int32_t>(answer);
        // The section a read id names lives in the session's namespace:
        // no two embeds hold one id at once.
        bool heldElsewhere = false;
        for (const Target& other : run.targets)
            heldElsewhere = heldElsewhere || (&other != &target && other.openReads.count(id));
        if (id <= target.lastReadId || heldElsewhere) {
            violation(T_READ_OPEN, PWM_URL_READ_OPEN, first, second, answer,
                      "a new read id above %d that no other embed holds", target.lastReadId);
        } else {
            target.openReads.insert(id);
            target.lastReadId = id;
        }
        if (table && table->refused && id >= 1) target.refusedReads.insert(id);
    }
    releaseAtoms(T_READ_OPEN, PWM_URL_READ_OPEN, owned, true);
}

void readClose(Target& target) {
    int32_t id = readIdFor(target);
    long answer;
    if (!send(T_READ_CLOSE, target.window, PWM_URL_READ_CLOSE, run.random.next(), id, answer) ||
        target.uncertain)
        return;
    if (isOpen(target, id)) {
        expectOne(T_READ_CLOSE, PWM_URL_READ_CLOSE, 0, id, answer, 0);
        target.openReads.erase(id);
        target.closedReads.insert(id);
    } else {
        expectOne(T_READ_CLOSE, PWM_URL_READ_CLOSE, 0, id, answer, -1);
    }
}

void fetchFile(Target& target) {
    std::vector<ATOM> owned;
    const TableUrl* table = run.random.oneIn(4) ? nullptr : &requestUrl();
    std::string url = table ? table->url : "";
    DWORD first = atomParameter(owned, table ? &url : nullptr);
    LPARAM requestId = static_cast<LPARAM>(run.random.next());
    if (table) {
        ++run.urlsSent[URL_FETCH][table->refused];
        // A number of a refused fetch names that fetch alone.
        while (run.refusedFetches.count(requestId))
            requestId = static_cast<LPARAM>(run.random.next());
        if (table->refused) run.refusedFetches[requestId] = table;
    } else {
        run.refusedFetches.erase(requestId);
    }
    ++target.fetchesAsked;
    long answer;
    if (!send(T_FETCH_FILE, target.window, PWM_FETCH_FILE, first, requestId, answer)) {
        target.uncertain = true;
    } else if (!target.uncertain) {
        int32_t id = static_cast<int32_t>(answer);
        if (id < 1 || id > target.fetchesAsked || target.givenFetches.count(id))
            violation(T_FETCH_FILE, PWM_FETCH_FILE, first, requestId, answer, "a new fetch id from 1 to %d",
                      target.fetchesAsked);
        else
            target.givenFetches.insert(id);
    }
    releaseAtoms(T_FETCH_FILE, PWM_FETCH_FILE, owned, true);
}

void cancelFetch(Target& target) {
    int32_t id;
    switch (run.random.below(4)) {
    case 0:
    case 1:
        id = target.givenFetches.empty() ? 1 : *target.givenFetches.rbegin();
        break;
    case 2:
        id = target.fetchesAsked + 1 + run.random.below(50);
        break;
    default:
        id = static_cast<int32_t>(run.random.next());
        break;
    }
    long answer;
    if (send(T_CANCEL_FETCH, target.window, PWM_CANCEL_FETCH, run.random.next(), id, answer))
        expectOne(T_CANCEL_FETCH, PWM_CANCEL_FETCH, 0, id, answer, 0);
}

long queryAnswer(LPARAM selector) {
    switch (selector) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 2:
        return 5;
    case 3:
        return 71;
    case 4:
        return run.query4;
    case 5:
        return run.query5;
    default:
        return 0;
    }
}

// Another window as the viewer's: none, the browser's frame, another embed's,
// a handle that names no window, a window that has gone, or the plug-in's own.
HWND otherWindow(Target& target) {
    switch (run.random.below(6)) {
    case 0:
        return nullptr;
    case 1:
        return GetParent(target.window);
    case 2:
        return anyTarget().window;
    case 3:
        return reinterpret_cast<HWND>(static_cast<INT_PTR>(0x0BAD0000 | (run.random.next() & 0xFFFC)));
    case 4: {
        HWND gone = CreateWindowExA(0, "STATIC", "gone", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        DestroyWindow(gone);
        return gone;
    }
    default:
        return target.window;
    }
}

void copyDataRecord(TrafficClass kind, Target& target) {
    ULONG_PTR dataKind;
    if (kind == T_COPYDATA_RECORD)
        dataKind = run.random.oneIn(2) ? CD_VIEWPOINT_MOVED : CD_ENTITY_POSITION_REPLY;
    else if (kind == T_COPYDATA_LINK)
        dataKind = CD_LINK_URL;
    else {
        const ULONG_PTR others[] = {0, 2, 4, 5, 6, 8, 0xFFFFFFFF, 0x80000001};
        dataKind = others[run.random.below(8)];
    }
    std::vector<unsigned char> bytes;
    uint32_t size;
    switch (run.random.below(5)) {
    case 0:
        size = run.random.below(32);
        break;
    case 1:
        size = 24 + run.random.below(8);
        break;
    case 2:
        size = run.random.below(600);
        break;
    case 3:
        size = 2000 + run.random.below(2400);
        break;
    default:
        size = run.random.oneIn(4) ? 65536 + run.random.below(4096) : run.random.below(300);
        break;
    }
    bytes.resize(size);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(run.random.next());
    if (dataKind == CD_LINK_URL && size && run.random.oneIn(2)) {
        // Well-formed: a URL of the table and a target, each terminated, or one of them too long.
        const TableUrl& link = LINK_URLS[run.random.below(static_cast<uint32_t>(LINK_URL_COUNT))];
        bool tooLong = run.random.oneIn(3);
        std::string url = tooLong ? std::string(2084 + run.random.below(10), 'u') : link.url;
        if (!tooLong) ++run.urlsSent[URL_LINK][link.refused];
        std::string target = run.random.oneIn(3) ? std::string(260 + run.random.below(10), 't') : "_self";
        std::string record = url + '\0' + target + '\0';
        bytes.assign(record.begin(), record.end());
        size = static_cast<uint32_t>(bytes.size());
    } else if (dataKind == CD_LINK_URL) {
        for (unsigned char& b : bytes)
            if (!b) b = 'x'; // no terminator anywhere
    }
    COPYDATASTRUCT data;
    data.dwData = dataKind;
    data.cbData = size;
    data.lpData = size ? bytes.data() : (run.random.oneIn(2) ? nullptr : bytes.data());
    long answer;
    LPARAM lParam = reinterpret_cast<LPARAM>(&data);
    if (!send(kind, target.window, WM_COPYDATA, reinterpret_cast<WPARAM>(run.own), lParam, answer)) return;
    long want = 0;
    if (dataKind == CD_VIEWPOINT_MOVED) want = size >= 24 && data.lpData ? 1 : 0;
    if (dataKind == CD_ENTITY_POSITION_REPLY) want = size >= 28 && data.lpData ? 1 : 0;
    if (dataKind == CD_LINK_URL) want = 1;
    if (answer != want)
        violation(kind, WM_COPYDATA, dataKind, size, answer, "%ld for kind %lu of %u bytes", want,
                  static_cast<unsigned long>(dataKind), size);
}

// Messages of numbers outside the plug-in's table go on to the browser's own
// window procedure, whose answer comes back unchanged.
const UINT neighbours[] = {1027, 1028, 1039, 1040, 1042, 1051, 1052, 1053, 1060, 1100, 2048};
const UINT eventMessages[] = {PWM_ENTITY_CREATED, PWM_ENTITY_ACTIVATED, PWM_KCL_EVENT, PWM_MOUSE_ENTER,
                              PWM_MOUSE_LEAVE};

void trafficOf(TrafficClass kind, Target& target);

// Traffic the viewer posts, whose answers never reach it: its ready report,
// events, status texts with atoms it deletes at once, silent numbers and
// neighbours with random parameters.
void posted(Target& target) {
    std::vector<ATOM> owned;
    switch (run.random.below(6)) {
    case 0:
        post(T_POSTED, target.window, PWM_VIEWER_READY,
             reinterpret_cast<WPARAM>(run.random.oneIn(2) ? run.own : otherWindow(target)),
             run.random.next());
        break;
    case 1:
        post(T_POSTED, target.window, eventMessages[run.random.below(5)], run.random.next(),
             run.random.next());
        break;
    case 2: // the atom is gone by the time the plug-in reads it
        post(T_POSTED, target.window, PWM_STATUS, atomParameter(owned), run.random.next());
        releaseAtoms(T_POSTED, PWM_STATUS, owned, false);
        break;
    case 3:
        post(T_POSTED, target.window, PWM_SILENT_FIRST + run.random.below(5), run.random.next(),
             run.random.next());
        break;
    case 4:
        post(T_POSTED, target.window, PWM_GET_URL, run.random.next(), run.random.next());
        break;
    default:
        post(T_POSTED, target.window, neighbours[run.random.below(11)], run.random.next(), run.random.next());
        break;
    }
}

void trafficOf(TrafficClass kind, Target& target) {
    std::vector<ATOM> owned;
    long answer;
    WPARAM wParam = run.random.next();
    LPARAM lParam = run.random.next();
    switch (kind) {
    case T_STATUS:
        wParam = atomParameter(owned);
        if (send(kind, target.window, PWM_STATUS, wParam, lParam, answer))
            expectOne(kind, PWM_STATUS, wParam, lParam, answer, 0);
        releaseAtoms(kind, PWM_STATUS, owned, true);
        break;
    case T_GET_URL:
        if (send(kind, target.window, PWM_GET_URL, wParam, lParam, answer) && answer != 0 && answer != 1)
            violation(kind, PWM_GET_URL, wParam, lParam, answer, "0 or 1");
        break;
    case T_READY_OWN:
    case T_READY_OTHER:
        wParam = reinterpret_cast<WPARAM>(kind == T_READY_OWN ? run.own : otherWindow(target));
        if (send(kind, target.window, PWM_VIEWER_READY, wParam, lParam, answer))
            expectOne(kind, PWM_VIEWER_READY, wParam, lParam, answer, 0);
        break;
    case T_READ_OPEN:
        readOpen(target);
        break;
    case T_READ_CLOSE:
        readClose(target);
        break;
    case T_READ_BLOCK:
    case T_READ_BLOCK_SMALL_SECTION:
    case T_READ_BLOCK_GARBAGE:
        blockRead(kind, target);
        break;
    case T_READ_BYTE:
        byteRead(kind, target);
        break;
    case T_QUERY: {
        const LPARAM selectors[] = {0, 1, 2,  3,          4,
                                    5, 6, -1, 0x7FFFFFFF, static_cast<LPARAM>(run.random.next())};
        lParam = selectors[run.random.below(10)];
        if (send(kind, target.window, PWM_QUERY, wParam, lParam, answer))
            expectOne(kind, PWM_QUERY, wParam, lParam, answer, queryAnswer(lParam));
        break;
    }
    case T_SILENT: {
        UINT message = PWM_SILENT_FIRST + run.random.below(5);
        if (send(kind, target.window, message, wParam, lParam, answer))
            expectOne(kind, message, wParam, lParam, answer, 0);
        break;
    }
    case T_OUT_OF_VIDEO_MEMORY:
        if (send(kind, target.window, PWM_OUT_OF_VIDEO_MEMORY, wParam, lParam, answer))
            expectOne(kind, PWM_OUT_OF_VIDEO_MEMORY, wParam, lParam, answer, 0);
        break;
    case T_FETCH_FILE:
        fetchFile(target);
        break;
    case T_CANCEL_FETCH:
        cancelFetch(target);
        break;
    case T_EVENTS: {
        UINT message = eventMessages[run.random.below(5)];
        if (send(kind, target.window, message, wParam, lParam, answer))
            expectOne(kind, message, wParam, lParam, answer, 0);
        break;
    }
    case T_MOVEMENT_VALUES:
        if (send(kind, target.window, PWM_GET_MOVEMENT_VALUES, wParam, lParam, answer))
            expectOne(kind, PWM_GET_MOVEMENT_VALUES, wParam, lParam, answer, 0);
        break;
    case T_COPYDATA_RECORD:
    case T_COPYDATA_LINK:
    case T_COPYDATA_OTHER_KIND:
        copyDataRecord(kind, target);
        break;
    case T_NEIGHBOURS: {
        UINT message = neighbours[run.random.below(11)];
        if (send(kind, target.window, message, wParam, lParam, answer))
            expectOne(kind, message, wParam, lParam, answer, static_cast<long>(run.passAnswer));
        break;
    }
    case T_POSTED:
        posted(target);
        break;
    case T_OUT_OF_VIDEO_MEMORY_BURST:
        // Reports piling up while the first one's box is still open.
        for (int n = 0; n < 400; ++n)
            post(kind, target.window, PWM_OUT_OF_VIDEO_MEMORY, 0, 0);
        break;
    default:
        break;
    }
}

TrafficClass drawClass() {
    if (run.random.oneIn(1500)) return T_OUT_OF_VIDEO_MEMORY;
    if (run.random.oneIn(2500)) return T_OUT_OF_VIDEO_MEMORY_BURST;
    unsigned total = 0;
    for (const ClassInfo& c : classes)
        total += c.weight;
    unsigned pick = run.random.below(total);
    for (int i = 0; i < T_COUNT; ++i) {
        if (pick < classes[i].weight) return static_cast<TrafficClass>(i);
        pick -= classes[i].weight;
    }
    return T_STATUS;
}

Target* targetOf(HWND window) {
    for (Target& target : run.targets)
        if (target.window == window) return &target;
    return nullptr;
}

// The viewer's window: takes the notices (deleting their atoms, as the viewer
// must) and the movement-values record; while the plug-in waits in that
// send, it sometimes sends traffic back, which the plug-in handles nested.
LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case VWM_FETCH_DONE: {
        ++run.notices;
        GlobalDeleteAtom(static_cast<ATOM>(wParam & 0xFFFF));
        auto refused = run.refusedFetches.find(lParam);
        if (refused != run.refusedFetches.end()) {
            violation(T_FETCH_FILE, message, wParam, lParam, 0, "VWM_FETCH_FAILED for a fetch of %s",
                      refused->second->what);
            run.refusedFetches.erase(refused);
        }
        return 0;
    }
    case VWM_FETCH_FAILED: {
        auto refused = run.refusedFetches.find(lParam);
        if (refused != run.refusedFetches.end()) {
            ++run.refusedFetchesFailed;
            run.refusedFetches.erase(refused);
        }
        return 0;
    }
    case VWM_WORLD_URL:
    case VWM_BASE_URL:
        ++run.notices;
        GlobalDeleteAtom(static_cast<ATOM>(lParam & 0xFFFF));
        return 0;
    case WM_COPYDATA: {
        const COPYDATASTRUCT* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        ++run.movementRecords;
        if (!data || data->dwData != CD_MOVEMENT_VALUES || data->cbData != sizeof(MovementValuesRecord))
            violation(T_MOVEMENT_VALUES, WM_COPYDATA, wParam, data ? data->cbData : 0, 0,
                      "a movement-values record of 12 bytes");
        Target* target = targetOf(reinterpret_cast<HWND>(wParam));
        if (target && run.nesting == 0 && run.random.oneIn(2)) {
            ++run.nesting;
            const TrafficClass nested[] = {T_READ_BYTE,   T_QUERY,           T_READY_OWN,
                                           T_READY_OTHER, T_STATUS,          T_READ_BLOCK,
                                           T_READ_CLOSE,  T_MOVEMENT_VALUES, T_CANCEL_FETCH};
            for (uint32_t n = 1 + run.random.below(3); n; --n) {
                ++run.tallies[T_NESTED].sent;
                trafficOf(nested[run.random.below(9)], *target);
            }
            --run.nesting;
        }
        return 0;
    }
    default:
        return DefWindowProcA(window, message, wParam, lParam);
    }
}

void pumpOwn() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}

void writeLog(const char* path) {
    FILE* log = fopen(path, "w");
    if (!log) return;
    for (int i = 0; i < T_COUNT; ++i) {
        const Tally& t = run.tallies[i];
        fprintf(log, "class %s sent %u posted %u violations %u answers", classes[i].name, t.sent, t.posted,
                t.violations);
        for (const auto& answer : t.answers)
            fprintf(log, " %ldx%u", answer.first, answer.second);
        fprintf(log, "\n");
    }
    fprintf(log, "messages %u\ntimeouts %u\nnotices %u\nmovement-records %u\n", run.messages, run.timeouts,
            run.notices, run.movementRecords);
    fprintf(log, "reads-alongside %u\n", run.readsAlongside);
    for (int kind = URL_FETCH; kind <= URL_LINK; ++kind)
        fprintf(log, "urls %s allowed %u refused %u\n", URL_KIND_NAMES[kind], run.urlsSent[kind][0],
                run.urlsSent[kind][1]);
    fprintf(log, "refused-fetches-failed %u\n", run.refusedFetchesFailed);
    for (const std::string& line : run.violationLines)
        fprintf(log, "%s\n", line.c_str());
    fprintf(log, "done\n");
    fclose(log);
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    if (__argc < 9) return 2;
    run.random = Random(strtoull(__argv[1], nullptr, 10));
    unsigned long count = strtoul(__argv[2], nullptr, 10);
    DWORD seconds = strtoul(__argv[3], nullptr, 10);
    const char* logPath = __argv[4];
    run.passAnswer = static_cast<LRESULT>(strtol(__argv[5], nullptr, 0));
    run.query4 = strtol(__argv[6], nullptr, 0);
    run.query5 = strtol(__argv[7], nullptr, 0);
    for (int i = 8; i < __argc; ++i) {
        Target target;
        target.window = reinterpret_cast<HWND>(static_cast<INT_PTR>(strtol(__argv[i], nullptr, 0)));
        run.targets.push_back(target);
    }

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = "TavolinHostileViewer";
    RegisterClassA(&windowClass);
    run.own = CreateWindowExA(0, windowClass.lpszClassName, "hostile viewer", WS_POPUP, 0, 0, 10, 10, nullptr,
                              nullptr, instance, nullptr);

    // Every embed first hears of this window, as from a viewer that started.
    for (Target& target : run.targets) {
        long answer;
        send(T_READY_OWN, target.window, PWM_VIEWER_READY, reinterpret_cast<WPARAM>(run.own), 0, answer);
    }
    ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(seconds) * 1000;
    while (run.messages < count && GetTickCount64() < deadline) {
        Target& target = anyTarget();
        if (!IsWindow(target.window)) break;
        trafficOf(drawClass(), target);
        pumpOwn();
    }
    pumpOwn();
    writeLog(logPath);
    DestroyWindow(run.own);
    return 0;
}
