// The viewer's side of the cross-process benchmarks, as a separate process:
// it reads from the plug-in window through the viewer protocol and, in the
// same run and alternating with it, does the bare platform work the protocol
// stands on (a SendMessage round trip to a plain window in the plug-in's
// process, an fread into its own section). Its times go to a results file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// The byte at offset of every read the benchmark streams.
char expectedByte(unsigned long offset) {
    return static_cast<char>('A' + offset % 23);
}

// Whether the size bytes at view are the read's bytes from offset on.
bool sameBytes(const void* view, unsigned long offset, unsigned long size) {
    const char* bytes = static_cast<const char*>(view);
    for (unsigned long i = 0; i < size; ++i)
        if (bytes[i] != expectedByte(offset + i)) return false;
    return true;
}

// The whole read through PWM_URL_READ_BLOCK, one block per request until the
// plug-in answers 0 (the end); answers the seconds the requests took, or -1
// when a block was not the read's bytes in order. Each block is checked
// outside the timing.
double pluginBlockRead(const Settings& settings, ATOM request, const void* view) {
    unsigned long total = 0;
    double seconds = 0;
    for (;;) {
        double start = nowSeconds();
        LRESULT got = sendToPlugin(settings, PWM_URL_READ_BLOCK, 0, request);
        seconds += nowSeconds() - start;
        if (got <= 0) break;
        if (!sameBytes(view, total, static_cast<unsigned long>(got))) return -1;
        total += static_cast<unsigned long>(got);
    }
    return total == settings.readBytes ? seconds : -1;
}

// The limit for the same blocks: one round trip to a plain window in the
// plug-in's process plus a copy of the block from memory into a section
// mapped once; checked as the plug-in's blocks are.
double limitBlockRead(const Settings& settings, const std::vector<char>& source, void* view) {
    unsigned long total = 0;
    double seconds = 0;
    while (total < settings.readBytes) {
        unsigned long size =
            settings.readBytes - total < settings.blockSize ? settings.readBytes - total : settings.blockSize;
        double start = nowSeconds();
        SendMessageA(settings.plainWindow, WM_USER, 0, 0);
        memcpy(view, source.data() + total, size);
        seconds += nowSeconds() - start;
        if (!sameBytes(view, total, size)) return -1;
        total += size;
    }
    return seconds;
}

// What each block costs, call by call, when the calls the protocol asks of
// the plug-in are made one by one in this process: the round trip, the
// request's atom read back, the named section opened, mapped (and its size
// asked), the bytes read from a file into it, the view unmapped and the
// section closed. Medians over the blocks of one read, in seconds.
bool blockCalls(const Settings& settings, long readId, ATOM request, BlockCalls& calls) {
    HANDLE file = CreateFileA(settings.baselineFile.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::vector<double> times[BLOCK_CALL_COUNT];
    UrlReadSectionName name(static_cast<uint32_t>(readId));
    unsigned long total = 0;
    bool ok = true;
    while (ok && total < settings.readBytes) {
        double at[BLOCK_CALL_COUNT + 1];
        at[0] = nowSeconds();
        SendMessageA(settings.plainWindow, WM_USER, 0, 0);
        at[1] = nowSeconds();
        char text[256];
        GlobalGetAtomNameA(request, text, sizeof text);
        at[2] = nowSeconds();
        HANDLE section = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.text);
        at[3] = nowSeconds();
        void* view = section ? MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, 0) : nullptr;
        MEMORY_BASIC_INFORMATION region = {};
        if (view) VirtualQuery(view, &region, sizeof region);
        at[4] = nowSeconds();
        LARGE_INTEGER position;
        position.QuadPart = total;
        DWORD got = 0;
        ok = view && SetFilePointerEx(file, position, nullptr, FILE_BEGIN) &&
             ReadFile(file, view, settings.blockSize, &got, nullptr) && got > 0;
        at[5] = nowSeconds();
        if (ok) ok = sameBytes(view, total, got);
        double checked = nowSeconds();
        if (view) UnmapViewOfFile(view);
        at[6] = nowSeconds();
        if (section) CloseHandle(section);
        at[7] = nowSeconds();
        at[6] -= checked - at[5]; // the check is not the protocol's
        at[7] -= checked - at[5];
        for (int i = 0; i < BLOCK_CALL_COUNT; ++i)
            times[i].push_back(at[i + 1] - at[i]);
        total += got;
    }
    CloseHandle(file);
    for (int i = 0; ok && i < BLOCK_CALL_COUNT; ++i)
        calls.seconds[i] = median(times[i]);
    return ok;
}

bool blockReads(const Settings& settings, HANDLE ready) {
    std::vector<char> source(settings.readBytes);
    for (unsigned long i = 0; i < settings.readBytes; ++i)
        source[i] = expectedByte(i);
    // A warm-up pair first (repetition -1), not reported.
    for (int repetition = -1; repetition < settings.repetitions; ++repetition) {
        long id = openFinishedRead(settings, ready, BENCH_BLOCK_URL);
        if (!id) {
            fail("a block read could not be opened and streamed");
            return false;
        }
        double pluginSeconds = -1, limitSeconds = -1;
        BlockCalls calls;
        bool callsMeasured = true;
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
            if (repetition % 2 == 0) {
                pluginSeconds = pluginBlockRead(settings, request.atom, section.start());
                limitSeconds = limitBlockRead(settings, source, section.start());
            } else {
                limitSeconds = limitBlockRead(settings, source, section.start());
                pluginSeconds = pluginBlockRead(settings, request.atom, section.start());
            }
            // The breakdown outside the pair, once per repetition.
            if (repetition >= 0) callsMeasured = blockCalls(settings, id, request.atom, calls);
        }
        sendToPlugin(settings, PWM_URL_READ_CLOSE, 0, id);
        if (pluginSeconds < 0 || limitSeconds < 0 || !callsMeasured) {
            fail("a block read did not deliver the read's bytes in order");
            return false;
        }
        if (repetition < 0) continue;
        fprintf(results, "%s %.9f %.9f\n", BENCH_TAG_BLOCK, pluginSeconds, limitSeconds);
        fprintf(results, "%s", BENCH_TAG_BLOCK_CALLS);
        for (double seconds : calls.seconds)
            fprintf(results, " %.9f", seconds);
        fprintf(results, "\n");
        fflush(results);
    }
    return true;
}

// count PWM_URL_READ_BYTE requests from offset on; -1 when one answered
// another byte than the read's.
double pluginByteReads(const Settings& settings, long id, long count, unsigned long offset) {
    bool allBytes = true;
    double start = nowSeconds();
    for (long i = 0; i < count; ++i)
        if (sendToPlugin(settings, PWM_URL_READ_BYTE, 0, id) !=
            static_cast<unsigned char>(expectedByte(offset + i)))
            allBytes = false;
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
    // The read holds one round more than is reported: the first is the warm-up.
    for (int round = -1; round < settings.byteRounds && ok; ++round) {
        double pluginSeconds, baselineSeconds;
        unsigned long offset = static_cast<unsigned long>((round + 1) * perRound);
        if (round % 2 == 0) {
            pluginSeconds = pluginByteReads(settings, id, perRound, offset);
            baselineSeconds = baselineRoundTrips(settings, id, perRound);
        } else {
            baselineSeconds = baselineRoundTrips(settings, id, perRound);
            pluginSeconds = pluginByteReads(settings, id, perRound, offset);
        }
        ok = pluginSeconds >= 0;
        if (ok && round >= 0)
            fprintf(results, "%s %.9f %.9f\n", BENCH_TAG_BYTE, pluginSeconds, baselineSeconds);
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
