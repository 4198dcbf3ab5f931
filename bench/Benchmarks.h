// The benchmark rows and what they share: the sizes of a run, an embed of
// the plug-in in the host browser, and the browser's side of a stream.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "BenchShared.h"
#include "BrowserHost.h"
#include "HostWindow.h"
#include "Timing.h"
#include "plugin/npapi.h"

const unsigned long KIB = 1024;
const unsigned long MIB = 1024 * 1024;

struct BenchConfig {
    unsigned long worldBytes = 64 * MIB;
    unsigned long readBytes = 64 * MIB;
    unsigned long readBlock = 64 * KIB;
    long byteRequests = 100000;
    int byteRounds = 16;
    int repetitions = LEAST_PAIRS;
    std::string tempFolder; // the plug-in's temp folder and the baselines' files
    std::string reportPath;
    std::string helperPath;                 // bench_viewer.exe
    std::string bareStartPath;              // bench_start.exe
    std::string curvePath;                  // the world-size curve for the picture
    std::string entitiesCurvePath;          // the time-to-first-frame-by-entities curve
    std::string embedsCurvePath;            // the embeds curve: create and destroy, memory
    std::string readsCurvePath;             // the concurrent reads curve: cost per block
    std::string machine;                    // the machine, for the report's heading
    std::string rowsPath;                   // where this build's rows go for another build's table
    std::string besidePath;                 // another build's rows, shown beside this build's
    long dispatchMessages = 20000;          // messages per dispatch round
    unsigned long scaleSegment = 512 * KIB; // bytes read per scale pair
    int scaleSegments = 15;                 // pairs per scale point
    int memoryInstances = 100;
    int curveRepetitions = 5;
    bool quick = false;
    std::string only; // one group of rows alone, for work on it; empty: every row
};

// A kernel handle, closed with the object.
class OwnHandle {
  public:
    explicit OwnHandle(HANDLE handle = nullptr) : handle(handle) {}
    ~OwnHandle() {
        if (handle) CloseHandle(handle);
    }
    OwnHandle(const OwnHandle&) = delete;
    OwnHandle& operator=(const OwnHandle&) = delete;
    HANDLE handle;
};

// Points the install folder of this Wine prefix at the reference viewer and
// watchdog beside this program.
void installReferencePrograms();

// A hidden window whose procedure answers every private message and
// WM_COPYDATA with 0 and does nothing else: the far end of a bare round trip
// and the unhooked window of the dispatch row.
class PlainWindow {
  public:
    PlainWindow();
    ~PlainWindow();
    PlainWindow(const PlainWindow&) = delete;
    PlainWindow& operator=(const PlainWindow&) = delete;
    HWND window = nullptr;
};

// The plug-in module started against the host browser for the whole run.
class BenchModule {
  public:
    BenchModule();
    ~BenchModule();
    BenchModule(const BenchModule&) = delete;
    BenchModule& operator=(const BenchModule&) = delete;

    BrowserHost host;
    bool started = false;
};

// One embed in the browser's plug-in window, destroyed with the object.
class BenchEmbed {
  public:
    explicit BenchEmbed(const BrowserWindow& browser);
    ~BenchEmbed();
    BenchEmbed(const BenchEmbed&) = delete;
    BenchEmbed& operator=(const BenchEmbed&) = delete;

    bool live() const { return npp.pdata != nullptr; }
    // Opens a world stream from url and leaves it open, with nothing
    // written: the embed then has a world, against whose site the plug-in
    // judges the viewer's fetches and reads, and no viewer is started. The
    // stream ends with the embed.
    bool openWorld(const char* url);

    _NPP npp = {};
    NPWindow window;
    NPStream world = NPStream();
};

// The browser's side of one stream: opens it with notifyData, hands the
// bytes over in blocks of block bytes, ends it as done and, for a request,
// tells its end to the plug-in. Answers whether the plug-in took every block.
bool feedStream(NPP npp, NPStream& stream, const char* url, void* notifyData, const std::vector<char>& bytes,
                unsigned long size, unsigned long block);

// Writes size bytes of bytes to path with fwrite in blocks; false on failure.
bool writeFile(const std::string& path, const std::vector<char>& bytes, unsigned long size,
               unsigned long block);

// Writes size bytes of bytes to a new file at path at the platform's limit:
// CreateFile, WriteFile in 1 MiB calls, CloseHandle; false on failure (and
// when the file exists).
bool writeFileAtLimit(const std::string& path, const std::vector<char>& bytes, unsigned long size);

// How many worlds of size bytes one pair of the world rows streams.
int worldsPerPair(unsigned long size);

// Worlds of size bytes through the stream callbacks in blocks of block
// bytes, each into a fresh embed, against the same bytes written at the
// platform's limit (writeFileAtLimit) into the same folder; worldsPerPair
// worlds a pair, the two sides alternating world by world, each side's
// seconds summed apart. Every file is checked byte for byte outside the timing.
Pairs benchWorldStream(const BenchConfig& config, const std::vector<char>& bytes, unsigned long size,
                       unsigned long block, std::string& error);

// The medians of the three calls of a world stream of size bytes in one
// block (the launch left out, as in the rows), over count fresh embeds,
// beside the three calls of the limit, the side that goes first alternating
// as in the rows: where a small world's time goes.
struct StreamCalls {
    double open = 0, write = 0, end = 0;         // NPP_NewStream, NPP_Write, NPP_DestroyStream
    double create = 0, writeFile = 0, close = 0; // CreateFile, WriteFile, CloseHandle
    double firstPaint = 0, secondPaint = 0;      // paintStatus in the fresh window, once and again
};
StreamCalls streamCalls(const BenchConfig& config, const std::vector<char>& bytes, unsigned long size,
                        int count);

// Seconds per paintStatus of an embed in the browser's window, the median
// over repetitions of count calls each; -1 without an embed.
double paintSeconds(const BenchConfig& config, int count);

// Rounds of config.dispatchMessages WM_COPYDATA messages of a kind no handler
// takes (the last route of the table) sent to the hooked plug-in window,
// against the same messages sent to a plain unhooked window.
Pairs benchDispatch(const BenchConfig& config, std::string& error);

// Rounds of count paintStatus calls in a width x height window against as
// many FillRect calls over the same client area of the same window.
Pairs benchPaint(const BenchConfig& config, int width, int height, int count, std::string& error);

// Seconds per scale segment: reading config.scaleSegment bytes in blocks of
// config.readBlock from the oldest of openReads reads of one instance
// (plugin) against reading as much from the only read of another instance
// (baseline). Both reads are finished; the reading side sits in this thread.
Pairs benchScale(const BenchConfig& config, const std::vector<char>& bytes, int openReads,
                 std::string& error);

struct MemoryFigures {
    double hostAlone = 0;      // committed private bytes with the browser windows only
    double withInstances = 0;  // the same once every window has an instance
    double usageAlone = 0;     // GetProcessMemoryInfo's PrivateUsage, windows only
    double usageInstances = 0; // the same with the instances
    double heapAlone = 0;      // bytes in use in the heaps, windows only
    double heapInstances = 0;  // the same with the instances
    double perWindow = 0;      // host bytes per browser window
    int instances = 0;
};
// Private memory of this process with config.memoryInstances browser windows,
// then with an instance in each that holds a world record; false on failure.
bool benchMemory(const BenchConfig& config, const std::vector<char>& bytes, MemoryFigures& figures,
                 std::string& error);

// The concurrent reads curve, one run: 1 to 64 reads of one embed open at
// once and read a block of each in turn, from this thread as a viewer would;
// the cost per block. Written to config.readsCurvePath.
bool benchConcurrentReadsCurve(const BenchConfig& config, const std::vector<char>& bytes, std::string& error);

// The embeds curve, one run: 1 to 1,000 embeds created (NPP_New,
// NPP_SetWindow) and destroyed, the time and heap bytes per embed. Written to
// config.embedsCurvePath.
bool benchEmbedsCurve(const BenchConfig& config, std::string& error);

// Throughput by block size for the picture: one line per block size with the
// median MiB/s of the world stream, its fwrite baseline, the block read and
// its round-trip-plus-fread baseline. Written to config.curvePath.
bool benchCurve(const BenchConfig& config, const std::vector<char>& bytes, std::string& error);

struct ViewerReadPairs {
    Pairs blockRead; // seconds per whole read, against one round trip + a copy per block
    Pairs byteRead;  // seconds per round of byte requests
    // What a block costs call by call, once per repetition.
    std::vector<BlockCalls> blockCalls;
};
// Starts the viewer stand-in on an embed and serves the reads it opens;
// false, with error set, when the run could not be completed.
bool benchViewerReads(const BenchConfig& config, const std::vector<char>& bytes, ViewerReadPairs& pairs,
                      std::string& error);

struct FirstFrameRun {
    Pairs pairs;              // NPP_New to OnBeforeFirstFrame against the bare program start
    double stream = 0;        // medians, in seconds: NPP_New, NPP_SetWindow, the stream and its write
    double launch = 0;        // NPP_DestroyStream: the watchdog found or started, the viewer started
    double ready = 0;         // from the launch to OnBeforeFirstFrame (the viewer's ready report)
    double painted = 0;       // from OnBeforeFirstFrame to the first painted frame
    double watchdogUp = -1;   // from the launch to the watchdog's window showing; -1 when not watched
    double firstRequest = -1; // from NPP_New to the viewer's first fetch or read; -1 without any
    double lastServed = -1;   // from NPP_New to the last of them served whole
    int requests = 0;         // fetches and reads served per repetition
    // The viewer's own timings (TAVOLIN_VIEWER_TIMING), medians in seconds;
    // -1 when the viewer wrote none.
    struct Viewer {
        double read = -1;    // the world file read and parsed, the entities indexed, on a thread of its own
        double view = -1;    // meanwhile, from the start to the view's window made
        double joined = -1;  // then the wait for the world
        double windows = -1; // the control window made and the view placed
        double report = -1;  // the ready report sent and answered
        double waited = -1;  // from the answer to the first paint's start
        double faces = -1, sort = -1, fill = -1, show = -1; // the first frame, step by step
        double snapshot = -1;                               // its picture saved
        double drawn = -1;                                  // faces the first frame filled
    } viewer;
};
// Time to first frame with the reference viewer: rounds of an embed that
// gets the sample world in one block, from NPP_New to the observer's
// OnBeforeFirstFrame, against rounds of starting bench_start.exe until its
// window is reported. Warm: the watchdog already runs (for an embed of
// another page); cold: it is closed before each round and started by the
// launch. False, with error set, when the run could not be made.
// The world is the sample's unless generated is given; repetitions pairs
// after a warm-up pair. The time runs to the first painted frame: the
// viewer's snapshot of its window (TAVOLIN_VIEWER_SNAPSHOT) showing the
// world's background.
bool benchFirstFrame(const BenchConfig& config, bool cold, const std::vector<char>* generated,
                     int repetitions, FirstFrameRun& run, std::string& error);
// A world of that many entities with the sample's background and viewpoint.
std::vector<char> generatedWorld(int entities);

// The script rows' calls of a round alternate between the two sides in
// batches of this many (a few milliseconds of round trips).
const long SCRIPT_CALL_BATCH = 10;

struct ScriptCallPairs {
    Pairs getCounter;        // GetCounter through its stub vs a bare round trip, per round
    Pairs setStringProperty; // SetStringProperty (three atoms) through its stub vs the same
};
// Starts the reference viewer on an embed and calls the two scripting methods
// through their stub forms, count calls a round, beside count bare
// SendMessage round trips to the viewer's window in alternating batches of
// SCRIPT_CALL_BATCH, each side's time summed; false, with error set, when
// the run could not be completed.
bool benchScriptCalls(const BenchConfig& config, long count, ScriptCallPairs& pairs, std::string& error);
