// The viewer's side of the cross-process benchmarks, as a separate process:
// it reads from the plug-in window through the viewer protocol and, in the
// same run and alternating with it, does the bare platform work the protocol
// stands on (a SendMessage round trip to a plain window in the plug-in's
// process, an fread into its own section). Its times go to a results file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BenchShared.h"
#include "Timing.h"
#include "viewer/Sections.h"
#include "viewer/protocol.h"

namespace {

struct Settings {
    HWND pluginWindow = nullptr;
    HWND plainWindow = nullptr;
    unsigned long readBytes = 0;
    unsigned long blockSize = 0;
    int repetitions = 0;
    long byteRequests = 0;
    int byteRounds = 0;
    std::string baselineFile;
    std::string resultsFile;
};

FILE* results = nullptr;

void fail(const char* text) {
    if (results) fprintf(results, "%s %s\n", BENCH_TAG_ERROR, text);
    fprintf(stderr, "bench viewer: %s\n", text);
}

HWND windowOf(const char* text) {
    return reinterpret_cast<HWND>(static_cast<INT_PTR>(strtol(text, nullptr, 10)));
}

bool parse(int argc, char** argv, Settings& settings) {
    if (argc != BENCH_HELPER_ARGUMENTS + 1) return false;
    settings.pluginWindow = windowOf(argv[1]);
    settings.plainWindow = windowOf(argv[2]);
    settings.readBytes = strtoul(argv[3], nullptr, 10);
    settings.blockSize = strtoul(argv[4], nullptr, 10);
    settings.repetitions = atoi(argv[5]);
    settings.byteRequests = atol(argv[6]);
    settings.byteRounds = atoi(argv[7]);
    settings.baselineFile = argv[8];
    settings.resultsFile = argv[9];
    return IsWindow(settings.pluginWindow) && IsWindow(settings.plainWindow) && settings.blockSize > 0 &&
           settings.repetitions > 0 && settings.byteRounds > 0;
}

LRESULT sendToPlugin(const Settings& settings, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessageA(settings.pluginWindow, message, wParam, lParam);
}

// A global atom of ours, deleted when the scope ends, as the viewer owns it.
class OwnAtom {
  public:
    explicit OwnAtom(const char* text) : atom(GlobalAddAtomA(text)) {}
    ~OwnAtom() {
        if (atom) GlobalDeleteAtom(atom);
    }
    OwnAtom(const OwnAtom&) = delete;
    OwnAtom& operator=(const OwnAtom&) = delete;
    ATOM atom;
};

// Opens a read of url and waits until the benchmark has streamed it whole;
// answers its id, or 0.
long openFinishedRead(const Settings& settings, HANDLE ready, const char* url) {
    OwnAtom urlAtom(url);
    long id = static_cast<long>(sendToPlugin(settings, PWM_URL_READ_OPEN, urlAtom.atom, 0));
    if (id <= 0) return 0;
    if (WaitForSingleObject(ready, BENCH_WAIT_MS) != WAIT_OBJECT_0) return 0;
    return id;
}

// The whole read through PWM_URL_READ_BLOCK, one block per request until the
// plug-in answers 0 (the end); answers the seconds taken, or -1.
double pluginBlockRead(const Settings& settings, ATOM request) {
    unsigned long total = 0;
    double start = nowSeconds();
    for (;;) {
        LRESULT got = sendToPlugin(settings, PWM_URL_READ_BLOCK, 0, request);
        if (got <= 0) break;
        total += static_cast<unsigned long>(got);
    }
    double seconds = nowSeconds() - start;
    return total == settings.readBytes ? seconds : -1;
}

// The same number of blocks as a bare round trip to the plain window plus an
// fread of the block from a file of the same bytes into our own section.
double baselineBlockRead(const Settings& settings, void* view) {
    FILE* file = fopen(settings.baselineFile.c_str(), "rb");
    if (!file) return -1;
    unsigned long total = 0;
    double start = nowSeconds();
    for (;;) {
        SendMessageA(settings.plainWindow, WM_USER, 0, 0);
        size_t got = fread(view, 1, settings.blockSize, file);
        if (got == 0) break;
        total += static_cast<unsigned long>(got);
    }
    double seconds = nowSeconds() - start;
    fclose(file);
    return total == settings.readBytes ? seconds : -1;
}

// The baseline again, with the platform calls the plug-in makes for each
// block besides the round trip and the fread: the request's atom read back,
// the named section opened, mapped, unmapped and closed. Shows how much of
// the plug-in's time per block these calls take.
double mappedBlockRead(const Settings& settings, long readId, ATOM request) {
    FILE* file = fopen(settings.baselineFile.c_str(), "rb");
    if (!file) return -1;
    unsigned long total = 0;
    bool mapped = true;
    double start = nowSeconds();
    for (;;) {
        SendMessageA(settings.plainWindow, WM_USER, 0, 0);
        char text[256];
        GlobalGetAtomNameA(request, text, sizeof text);
        size_t got = 0;
        {
            SectionView section(UrlReadSectionName(static_cast<uint32_t>(readId)).text, settings.blockSize);
            if (section.start())
                got = fread(section.start(), 1, settings.blockSize, file);
            else
                mapped = false;
        }
        if (got == 0) break;
        total += static_cast<unsigned long>(got);
    }
    double seconds = nowSeconds() - start;
    fclose(file);
    return mapped && total == settings.readBytes ? seconds : -1;
}

bool blockReads(const Settings& settings, HANDLE ready) {
    for (int repetition = 0; repetition < settings.repetitions; ++repetition) {
        long id = openFinishedRead(settings, ready, BENCH_BLOCK_URL);
        if (!id) {
            fail("a block read could not be opened and streamed");
            return false;
        }
        double pluginSeconds = -1, baselineSeconds = -1, mappedSeconds = -1;
        {
            SectionView section(UrlReadSectionName(static_cast<uint32_t>(id)).text, settings.blockSize);
            // One request text serves every block of the read: "size count id".
            char numbers[64];
            snprintf(numbers, sizeof numbers, "%lu 1 %ld", settings.blockSize, id);
            OwnAtom request(numbers);
            if (!section.start() || !request.atom) {
                fail("no section or atom for a block read");
                return false;
            }
            // The plug-in's read right beside the baseline of the same
            // platform calls, the bare baseline outside the pair.
            if (repetition % 2 == 0) {
                pluginSeconds = pluginBlockRead(settings, request.atom);
                mappedSeconds = mappedBlockRead(settings, id, request.atom);
                baselineSeconds = baselineBlockRead(settings, section.start());
            } else {
                baselineSeconds = baselineBlockRead(settings, section.start());
                mappedSeconds = mappedBlockRead(settings, id, request.atom);
                pluginSeconds = pluginBlockRead(settings, request.atom);
            }
        }
        sendToPlugin(settings, PWM_URL_READ_CLOSE, 0, id);
        if (pluginSeconds < 0 || baselineSeconds < 0 || mappedSeconds < 0) {
            fail("a block read did not deliver every byte");
            return false;
        }
        fprintf(results, "%s %.9f %.9f\n", BENCH_TAG_BLOCK, pluginSeconds, baselineSeconds);
        fprintf(results, "%s %.9f %.9f\n", BENCH_TAG_BLOCK_MAPPED, pluginSeconds, mappedSeconds);
        fflush(results);
    }
    return true;
}

// count PWM_URL_READ_BYTE requests; -1 when one answered no byte.
double pluginByteReads(const Settings& settings, long id, long count) {
    bool allBytes = true;
    double start = nowSeconds();
    for (long i = 0; i < count; ++i)
        if (sendToPlugin(settings, PWM_URL_READ_BYTE, 0, id) < 0) allBytes = false;
    double seconds = nowSeconds() - start;
    return allBytes ? seconds : -1;
}

double baselineRoundTrips(const Settings& settings, long id, long count) {
    double start = nowSeconds();
    for (long i = 0; i < count; ++i)
        SendMessageA(settings.plainWindow, WM_USER, 0, id);
    return nowSeconds() - start;
}

bool byteReads(const Settings& settings, HANDLE ready) {
    long id = openFinishedRead(settings, ready, BENCH_BYTES_URL);
    if (!id) {
        fail("the byte read could not be opened and streamed");
        return false;
    }
    long perRound = settings.byteRequests / settings.byteRounds;
    bool ok = true;
    for (int round = 0; round < settings.byteRounds && ok; ++round) {
        double pluginSeconds, baselineSeconds;
        if (round % 2 == 0) {
            pluginSeconds = pluginByteReads(settings, id, perRound);
            baselineSeconds = baselineRoundTrips(settings, id, perRound);
        } else {
            baselineSeconds = baselineRoundTrips(settings, id, perRound);
            pluginSeconds = pluginByteReads(settings, id, perRound);
        }
        ok = pluginSeconds >= 0;
        if (ok) fprintf(results, "%s %.9f %.9f\n", BENCH_TAG_BYTE, pluginSeconds, baselineSeconds);
    }
    sendToPlugin(settings, PWM_URL_READ_CLOSE, 0, id);
    if (!ok) fail("a byte read answered no byte");
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    Settings settings;
    if (!parse(argc, argv, settings)) {
        fprintf(stderr, "usage: bench_viewer <plug-in window> <plain window> <read bytes> <block size> "
                        "<repetitions> <byte requests> <byte rounds> <baseline file> <results file>\n");
        return 2;
    }
    results = fopen(settings.resultsFile.c_str(), "w");
    if (!results) return 3;
    HANDLE ready = OpenEventA(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, BENCH_READ_READY_EVENT);
    bool ok = ready != nullptr;
    if (!ok) fail("the benchmark's event is missing");
    // Without byte requests (the runs for the picture) only blocks are read.
    ok = ok && blockReads(settings, ready) && (settings.byteRequests == 0 || byteReads(settings, ready));
    if (ready) CloseHandle(ready);
    fclose(results);
    return ok ? 0 : 1;
}
