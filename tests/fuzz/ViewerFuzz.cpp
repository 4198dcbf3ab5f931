// A fuzz driver for the reference viewer: generated hostile world files,
// parsed in this process, and runs of TAVOLIN.EXE on generated worlds with
// this process playing a plug-in window that answers at random and sends
// random requests. Every world must be taken or refused cleanly, and every
// run must report ready (with its view or 0), keep answering, and end on
// WM_CLOSE within a bound; a crash or hang is counted and fails the run.
//
//   viewer_fuzz [--seed N] [--worlds N] [--runs N] [--first N] [--report FILE]
//
// Prints its figures (worlds tried, taken, refused cleanly, crashes, hangs,
// peak memory) and writes them to the report file when one is given. Each
// run's world comes from the seed and the run's number alone: a failed run
// names its number and keeps its world, and --first N --runs 1 replays it.
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../ViewerHarness.h"
#include "../hostile/Random.h"
#include "viewer/Atoms.h"
#include "viewer/Encoding.h"
#include "viewer/World.h"
#include "viewer/protocol.h"

namespace {

// Upper bounds for a hang, never measures of speed.
const DWORD READY_LIMIT_MS = 20000;
const DWORD END_LIMIT_MS = 10000;
const DWORD WORLD_LIMIT_MS = 10000;

const char* const NUMBERS[] = {
    "0",    "1",     "-1",   "7",   "2147483647", "-2147483648", "2147483648", "99999999999999999999",
    "1e38", "1e39",  "-1e7", "nan", "inf",        "-inf",        "0x7fffffff", "0x80000000",
    "1.5",  "1e-45", "",     "abc", "1000000",    "1000001",     "08",         "0x",
    "+5",   "-0",
};

const char* const KEYWORDS[] = {"entity",   "viewpoint", "trigger", "counter",    "marker",
                                "property", "fetch",     "read",    "background", "#"};

// Half the worlds are gentle: every number and name in them fits, so that
// the viewer takes them and the runs reach its requests; the other half may
// hold anything anywhere.
bool gentle = false;
int nextId = 1;

std::string number(Random& random) {
    if (gentle) return std::to_string(random.between(0, 9));
    return NUMBERS[random.below(sizeof NUMBERS / sizeof NUMBERS[0])];
}

std::string colour(Random& random) {
    if (!gentle && random.oneIn(8)) return number(random);
    char text[8];
    snprintf(text, sizeof text, "#%06x", random.below(0x1000000));
    return text;
}

std::string name(Random& random) {
    static const char* const names[] = {"a", "house", "x", "gate", "http://demo/a.kvw", "../../b", ""};
    if (gentle) return names[random.below(5)];
    return random.oneIn(10) ? std::string(random.below(300), 'n') : names[random.below(7)];
}

// A small coordinate most of the time, so that many worlds are taken.
std::string coordinate(Random& random) {
    return random.oneIn(6) ? number(random) : std::to_string(random.between(-50, 50));
}

std::string statement(Random& random) {
    switch (random.below(10)) {
    case 0:
    case 1:
    case 2: {
        std::string id = gentle            ? std::to_string(nextId++)
                         : random.oneIn(4) ? number(random)
                                           : std::to_string(random.between(1, 40));
        std::string line =
            "entity " + id + " " + name(random) + (!gentle && random.oneIn(20) ? " sphere" : " box");
        for (int i = 0; i < 3; ++i)
            line += " " + coordinate(random);
        for (int i = 0; i < 3; ++i)
            line +=
                " " + (!gentle && random.oneIn(6) ? number(random) : std::to_string(random.between(1, 9)));
        line += " " + colour(random);
        if (random.oneIn(4)) line += " hidden";
        if (random.oneIn(3)) line += " link " + name(random) + (random.oneIn(2) ? " _top" : "");
        if (random.oneIn(3)) line += " event " + number(random) + " " + number(random);
        return line;
    }
    case 3: {
        std::string line = "viewpoint " + number(random);
        for (int i = 0; i < 5; ++i)
            line += " " + (random.oneIn(3) ? number(random) : std::to_string(random.between(-20, 20)));
        return line;
    }
    case 4:
        return std::string(random.oneIn(2) ? "counter " : "marker ") + number(random) + " " + number(random);
    case 5:
        return "trigger " + name(random) + " " + number(random);
    case 6: {
        static const char* const types[] = {"long", "float", "string", "bool", "double"};
        uint32_t type = random.below(gentle ? 3 : 5);
        return std::string("property ") + types[type] + " " + name(random) + " " + name(random) + " " +
               (random.oneIn(3) && !gentle ? "true" : number(random));
    }
    case 7:
        return std::string(random.oneIn(2) ? "fetch " : "read ") + name(random);
    case 8:
        return "background " + colour(random);
    default:
        if (gentle) return "# a comment";
        return KEYWORDS[random.below(10)] + std::string(random.oneIn(2) ? "" : " ") + number(random);
    }
}

// Damages a line: a byte changed, dropped or doubled, a NUL, a CR.
void damage(std::string& line, Random& random) {
    if (line.empty()) return;
    size_t at = random.below(static_cast<uint32_t>(line.size()));
    switch (random.below(5)) {
    case 0:
        line[at] = static_cast<char>(random.below(256));
        break;
    case 1:
        line.erase(at, 1);
        break;
    case 2:
        line.insert(at, line.substr(at, random.below(20)));
        break;
    case 3:
        line.insert(at, 1, '\0');
        break;
    default:
        line.insert(at, 1, '\r');
    }
}

std::string world(Random& random) {
    gentle = random.oneIn(2);
    nextId = 1;
    std::string text;
    switch (gentle ? 3 : random.below(12)) {
    case 0:
        text = "KWV 1\n"; // no magic
        break;
    case 1:
        text = "KVW " + number(random) + "\n";
        break;
    case 2:
        text = "KVW 1"; // no line end at all
        break;
    default:
        text = random.oneIn(4) ? "KVW 1\r\n" : "KVW 1\n";
    }
    int lines = static_cast<int>(random.below(random.oneIn(20) ? 400 : 25));
    for (int i = 0; i < lines; ++i) {
        std::string line = statement(random);
        if (!gentle && random.oneIn(15)) damage(line, random);
        if (!gentle && random.oneIn(200)) line += std::string(5000, 'x');
        text += line + (random.oneIn(10) ? "\r\n" : "\n");
    }
    return text;
}

size_t ownPeak() {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    return K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)
               ? counters.PeakPagefileUsage
               : 0;
}

struct Figures {
    long worlds = 0, taken = 0, refused = 0, crashes = 0, hangs = 0;
    long runs = 0, runsRefused = 0, runsEnded = 0, runCrashes = 0, runHangs = 0, runsNotStarted = 0;
    long halves = 0,
         halvesDiffer = 0;    // worlds read from a file in two halves, and those that came out otherwise
    long halvesUnwritten = 0; // of those, worlds whose file could not be written, so not compared
    size_t parsePeak = 0, viewerPeak = 0;
    size_t largeFile = 0, largePeak = 0;
    DWORD largeReadyMs = 0;
    std::string largeOutcome = "not tried"; // what became of the largest world, when it was not taken
};

// The world read from a file in two halves at once, as large files are,
// against the same bytes parsed in one pass: the same world, or the same
// fault at the same place.
void compareHalves(long i, const std::string& text, bool taken, const World& parsed, const std::string& error,
                   const std::string& folder, Figures& figures) {
    std::string path = folder + "\\fuzz-halves.kvw";
    WorldFile file(path, text);
    if (!file.written) {
        // Not a fault of the reading: the comparison is not made.
        ++figures.halvesUnwritten;
        printf("fuzz: world %ld could not be written to be read in halves (error %lu)\n", i, GetLastError());
        return;
    }
    World halves;
    std::string halvesError;
    bool halvesTaken = loadWorld(path, halves, halvesError, 0);
    ++figures.halves;
    if (halvesTaken != taken || (taken ? !sameWorld(parsed, halves) : halvesError != error)) {
        ++figures.halvesDiffer;
        printf("fuzz: world %ld read in halves gave %s (%s), in one pass %s (%s)\n", i,
               halvesTaken ? "a world" : "a fault", halvesError.c_str(), taken ? "a world" : "a fault",
               error.c_str());
    }
}

void fuzzWorlds(long count, uint64_t seed, const std::string& folder, Figures& figures) {
    Random random(seed);
    for (long i = 0; i < count; ++i) {
        std::string text = world(random);
        ++figures.worlds;
        World parsed;
        std::string error;
        DWORD start = GetTickCount();
        bool taken = false;
        try {
            taken = parseWorld(text, parsed, error);
        } catch (...) {
            ++figures.crashes;
            printf("fuzz: world %ld (seed %llu) threw\n", i, static_cast<unsigned long long>(seed));
            continue;
        }
        if (GetTickCount() - start > WORLD_LIMIT_MS) {
            ++figures.hangs;
            printf("fuzz: world %ld took %lu ms\n", i, GetTickCount() - start);
        }
        if (i % 4 == 0) compareHalves(i, text, taken, parsed, error, folder, figures);
        if (taken)
            ++figures.taken;
        else if (!error.empty())
            ++figures.refused; // refused with a reason
        else
            ++figures.crashes; // refused without saying why: not clean
    }
    figures.parsePeak = ownPeak();
}

// The lying plug-in: random answers to everything the viewer asks.
LRESULT randomAnswer(Random& random, const HeardMessage& m, bool& handled) {
    // The ready report is the harness's to take; everything else may lie.
    handled = m.message != PWM_VIEWER_READY && random.oneIn(2);
    if (!handled) return 0;
    static const LRESULT answers[] = {0, 1, -1, -2, 4096, 4097, 1000000, 0x7FFFFFFF, -0x7FFFFFFF, 255, 256};
    return answers[random.below(sizeof answers / sizeof answers[0])];
}

// A random request of the plug-in's kind, sent or posted to the view.
void randomRequest(Random& random, ViewerHarness& viewer) {
    UINT message = WM_USER + random.below(45);
    WPARAM wParam = random.oneIn(3) ? random.below(10) : random.next();
    LPARAM lParam = random.oneIn(3) ? random.below(10) : static_cast<LPARAM>(random.next());
    switch (random.below(6)) {
    case 0: {
        // A record of a random kind and size, or the real kinds with wild values.
        char bytes[40];
        for (char& b : bytes)
            b = static_cast<char>(random.below(256));
        COPYDATASTRUCT data = {random.below(8), random.below(41), bytes};
        viewer.send(WM_COPYDATA, reinterpret_cast<WPARAM>(viewer.plugin), reinterpret_cast<LPARAM>(&data));
        return;
    }
    case 1: {
        // A notice with an atom of a random text.
        static const UINT notices[] = {VWM_FETCH_DONE, VWM_FETCH_FAILED, VWM_BASE_URL, VWM_WORLD_URL};
        UINT notice = notices[random.below(4)];
        if (notice == VWM_FETCH_FAILED) {
            PostMessageA(viewer.view, notice, 2, random.below(4));
            return;
        }
        // The notice's atom becomes the viewer's to delete.
        ATOM atom = GlobalAddAtomA(random.oneIn(2) ? "C:\\no\\such\\file" : "http://site/worlds/x");
        if (notice == VWM_FETCH_DONE)
            PostMessageA(viewer.view, notice, atom, random.below(4));
        else
            PostMessageA(viewer.view, notice, 0, atom);
        return;
    }
    case 2:
        PostMessageA(viewer.view, message, wParam, lParam);
        return;
    default:
        viewer.send(message, wParam, lParam);
    }
}

void count(Figures& figures, const RunResult& result) {
    switch (result.outcome) {
    case RUN_ENDED:
        ++figures.runsEnded;
        break;
    case RUN_REFUSED:
        ++figures.runsRefused;
        break;
    case RUN_CRASHED:
        ++figures.runCrashes;
        break;
    case RUN_HUNG:
        ++figures.runHangs;
        break;
    case RUN_NOT_STARTED:
        ++figures.runsNotStarted;
    }
}

// The seeds of one run's world, answers and requests, from the driver's seed
// and the run's number: a run can be replayed alone, whatever the runs before
// it did (how many answers a run takes depends on timing).
// Mixed (splitmix64's finish), since generators of neighbouring seeds would
// give the same numbers one draw apart.
uint64_t runSeed(uint64_t seed, long run, uint64_t stream) {
    uint64_t z = (seed ^ 0x5EED) + 0x9E3779B97F4A7C15ull * (static_cast<uint64_t>(run) * 3 + stream + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

void fuzzRuns(long first, long runs, uint64_t seed, const std::string& viewerPath, const std::string& folder,
              Figures& figures) {
    for (long i = first; i < first + runs; ++i) {
        Random worldRandom(runSeed(seed, i, 0)), answers(runSeed(seed, i, 1)), requests(runSeed(seed, i, 2));
        std::string path = folder + "\\fuzz-" + std::to_string(i) + ".kvw";
        WorldFile file(path, world(worldRandom));
        if (!file.written) {
            ++figures.runs;
            ++figures.runsNotStarted;
            printf("fuzz: run %ld (seed %llu): its world could not be written (error %lu)\n", i,
                   static_cast<unsigned long long>(seed), GetLastError());
            continue;
        }
        ViewerHarness viewer(viewerPath, path);
        viewer.answer = [&](const HeardMessage& m, bool& handled) {
            return randomAnswer(answers, m, handled);
        };
        ++figures.runs;
        RunResult result;
        if (waitForView(viewer, READY_LIMIT_MS, END_LIMIT_MS, result)) {
            int count = static_cast<int>(requests.below(60));
            for (int k = 0; k < count && !viewer.ended(); ++k) {
                randomRequest(requests, viewer);
                if (requests.oneIn(8)) viewer.waitFor([] { return false; }, 20);
            }
            size_t peak = viewer.peakMemory();
            if (peak > figures.viewerPeak) figures.viewerPeak = peak;
            result = closeView(viewer, END_LIMIT_MS);
        }
        count(figures, result);
        if (!result.why.empty()) {
            // The world stays for a replay of this run alone (--first, --runs 1).
            std::string kept = folder + "\\kept-" + std::to_string(i) + ".kvw";
            CopyFileA(path.c_str(), kept.c_str(), FALSE);
            printf("fuzz: run %ld (seed %llu) %s; its world is kept in %s\n", i,
                   static_cast<unsigned long long>(seed), result.why.c_str(), kept.c_str());
        }
    }
}

// The largest world the format takes: 100,000 entities. Its peak memory
// against its size, and its time to the ready report (a figure, not a bound).
bool largeWorld(const std::string& viewerPath, const std::string& folder, Figures& figures) {
    std::string text = "KVW 1\n";
    for (int i = 1; i <= static_cast<int>(WORLD_MAX_ENTITIES); ++i)
        text += "entity " + std::to_string(i) + " block box " + std::to_string(i % 2000 - 1000) + " " +
                std::to_string(i % 7) + " " + std::to_string(100 + i % 3000) + " 1 1 1 #808080\n";
    std::string path = folder + "\\fuzz-large.kvw";
    WorldFile file(path, text);
    figures.largeFile = text.size();
    if (!file.written) {
        figures.largeOutcome = "could not be written (error " + std::to_string(GetLastError()) + ")";
        printf("fuzz: the largest world %s\n", figures.largeOutcome.c_str());
        return false;
    }
    DWORD start = GetTickCount();
    ViewerHarness viewer(viewerPath, path);
    RunResult result;
    if (waitForView(viewer, READY_LIMIT_MS, END_LIMIT_MS, result)) {
        figures.largeReadyMs = GetTickCount() - start;
        figures.largePeak = viewer.peakMemory();
        result = closeView(viewer, END_LIMIT_MS);
    }
    if (result.outcome == RUN_REFUSED) result.why = "was refused with a failed start";
    figures.largeOutcome = result.why;
    if (!result.why.empty()) printf("fuzz: the largest world %s\n", result.why.c_str());
    return result.outcome == RUN_ENDED;
}

std::string megabytes(size_t bytes) {
    char text[32];
    snprintf(text, sizeof text, "%.1f MB", bytes / 1048576.0);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    uint64_t seed = 1;
    long worlds = 2000, runs = 10, first = 0;
    std::string report;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--seed")
            seed = strtoull(argv[i + 1], nullptr, 10);
        else if (option == "--worlds")
            worlds = atol(argv[i + 1]);
        else if (option == "--runs")
            runs = atol(argv[i + 1]);
        else if (option == "--first")
            first = atol(argv[i + 1]);
        else if (option == "--report")
            report = argv[i + 1];
    }
    setvbuf(stdout, nullptr, _IONBF, 0);
    std::string viewerPath = programFolder() + "\\reference\\TAVOLIN.EXE";
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string folder = std::string(temp) + "viewer-fuzz-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder.c_str(), nullptr);

    Figures f;
    DWORD start = GetTickCount();
    fuzzWorlds(worlds, seed, folder, f);
    fuzzRuns(first, runs, seed, viewerPath, folder, f);
    bool largeTaken = largeWorld(viewerPath, folder, f);
    RemoveDirectoryA(folder.c_str()); // stays when it keeps the worlds of failed runs

    char large[256];
    if (largeTaken)
        snprintf(large, sizeof large, "ready after %lu ms, viewer peak memory %s", f.largeReadyMs,
                 megabytes(f.largePeak).c_str());
    else
        snprintf(large, sizeof large, "not taken: it %s", f.largeOutcome.c_str());
    std::string notStarted =
        f.runsNotStarted ? "; " + std::to_string(f.runsNotStarted) + " could not be started" : "";
    std::string unwritten =
        f.halvesUnwritten ? " (" + std::to_string(f.halvesUnwritten) + " could not be written, not compared)"
                          : "";
    char text[1024];
    snprintf(
        text, sizeof text,
        "viewer fuzz, seed %llu, %lu s\n"
        "  worlds parsed: %ld tried, %ld taken, %ld refused cleanly, %ld crashes, %ld hangs; peak memory %s\n"
        "  viewer runs:   %ld tried, %ld refused cleanly, %ld ran and ended on WM_CLOSE, %ld crashes, "
        "%ld hangs%s; peak memory %s\n"
        "  largest world: %s file, %d entities, %s\n"
        "  read in halves: %ld worlds, %ld not as in one pass%s\n",
        static_cast<unsigned long long>(seed), (GetTickCount() - start) / 1000, f.worlds, f.taken, f.refused,
        f.crashes, f.hangs, megabytes(f.parsePeak).c_str(), f.runs, f.runsRefused, f.runsEnded, f.runCrashes,
        f.runHangs, notStarted.c_str(), megabytes(f.viewerPeak).c_str(), megabytes(f.largeFile).c_str(),
        static_cast<int>(WORLD_MAX_ENTITIES), large, f.halves, f.halvesDiffer, unwritten.c_str());
    printf("%s", text);
    if (!report.empty())
        if (FILE* out = fopen(report.c_str(), "a")) {
            fputs(text, out);
            fclose(out);
        }
    bool clean = f.crashes == 0 && f.hangs == 0 && f.runCrashes == 0 && f.runHangs == 0 &&
                 f.halvesDiffer == 0 && f.halvesUnwritten == 0 && f.worlds == f.taken + f.refused &&
                 f.runs == f.runsRefused + f.runsEnded && largeTaken;
    return clean ? 0 : 1;
}
