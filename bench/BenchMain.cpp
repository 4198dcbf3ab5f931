// Runs the benchmarks of the plug-in against the bare platform in one
// process (plus the viewer stand-in for the cross-process rows), prints one
// table and writes it to the report file. A benchmark only reports: the exit
// code is 0 whatever the ratios are, and non-zero only when the run itself
// could not be made.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Benchmarks.h"
#include "Report.h"

namespace {

const char USAGE[] = "usage: tavolin_bench [--quick] [--world-mib N] [--read-mib N] [--bytes N]\n"
                     "                     [--repetitions N] [--report FILE] [--temp FOLDER]\n"
                     "                     [--curve FILE] [--no-curve] [--machine TEXT]\n"
                     "                     [--rows FILE] [--beside FILE]\n"
                     "                     [--only stream|read|script|frame|window|scale|memory|curve]\n";

// The folder of this program, without the trailing backslash.
std::string programFolder() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length < sizeof path ? length : 0);
    size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : folder.substr(0, slash);
}

bool parseOptions(int argc, char** argv, BenchConfig& config) {
    std::string bin = programFolder();
    std::string build = bin.substr(0, bin.find_last_of("\\/"));
    config.reportPath = build + "\\bench-report.txt";
    config.tempFolder = build + "\\bench\\temp";
    config.helperPath = bin + "\\bench_viewer.exe";
    config.bareStartPath = bin + "\\bench_start.exe";
    config.curvePath = build + "\\bench-curve.dat";
    config.entitiesCurvePath = build + "\\bench-entities.dat";
    config.embedsCurvePath = build + "\\bench-embeds.dat";
    config.readsCurvePath = build + "\\bench-reads.dat";
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        bool hasValue = i + 1 < argc;
        if (option == "--quick") {
            config.worldBytes = 16 * MIB;
            config.readBytes = 16 * MIB;
            config.byteRequests = 20000;
            config.dispatchMessages = 10000;
            config.scaleSegments = 9;
            config.quick = true;
        } else if (option == "--world-mib" && hasValue) {
            config.worldBytes = strtoul(argv[++i], nullptr, 10) * MIB;
        } else if (option == "--read-mib" && hasValue) {
            config.readBytes = strtoul(argv[++i], nullptr, 10) * MIB;
        } else if (option == "--bytes" && hasValue) {
            config.byteRequests = atol(argv[++i]);
        } else if (option == "--repetitions" && hasValue) {
            config.repetitions = atoi(argv[++i]);
        } else if (option == "--report" && hasValue) {
            config.reportPath = argv[++i];
        } else if (option == "--temp" && hasValue) {
            config.tempFolder = argv[++i];
        } else if (option == "--curve" && hasValue) {
            config.curvePath = argv[++i];
        } else if (option == "--no-curve") {
            config.curvePath.clear();
            config.entitiesCurvePath.clear();
            config.embedsCurvePath.clear();
            config.readsCurvePath.clear();
        } else if (option == "--machine" && hasValue) {
            config.machine = argv[++i];
        } else if (option == "--only" && hasValue) {
            config.only = argv[++i];
        } else if (option == "--rows" && hasValue) {
            config.rowsPath = argv[++i];
        } else if (option == "--beside" && hasValue) {
            config.besidePath = argv[++i];
        } else {
            return false;
        }
    }
    // The method needs its pairs, quick run or not.
    if (config.repetitions < LEAST_PAIRS) config.repetitions = LEAST_PAIRS;
    // Byte requests come in rounds of equal size.
    config.byteRequests -= config.byteRequests % config.byteRounds;
    return config.worldBytes > 0 && config.readBytes > 0 && config.byteRequests > 0 && config.repetitions > 0;
}

std::string wineVersion() {
    typedef const char*(CDECL * VersionFunction)();
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    auto version = ntdll ? reinterpret_cast<VersionFunction>(
                               reinterpret_cast<void*>(GetProcAddress(ntdll, "wine_get_version")))
                         : nullptr;
    return version ? std::string("Wine ") + version() : std::string("Windows");
}

std::string today() {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char text[32];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute);
    return text;
}

__attribute__((format(printf, 1, 2))) std::string format(const char* pattern, ...) {
    // Measured first, then written whole, however long the line.
    va_list arguments;
    va_start(arguments, pattern);
    int length = vsnprintf(nullptr, 0, pattern, arguments);
    va_end(arguments);
    if (length < 0) return std::string();
    std::string text(static_cast<size_t>(length) + 1, '\0');
    va_start(arguments, pattern);
    vsnprintf(&text[0], text.size(), pattern, arguments);
    va_end(arguments);
    text.resize(static_cast<size_t>(length));
    return text;
}

std::string sizeText(unsigned long bytes) {
    char text[32];
    if (bytes >= MIB && bytes % MIB == 0)
        snprintf(text, sizeof text, "%lu MiB", bytes / MIB);
    else
        snprintf(text, sizeof text, "%lu KiB", bytes / KIB);
    return text;
}

// The plug-in's temp folder for the run, made the process's TMP and TEMP
// before any embed exists; the viewer stand-in inherits it.
bool prepareTempFolder(const BenchConfig& config) {
    std::string parent = config.tempFolder.substr(0, config.tempFolder.find_last_of("\\/"));
    CreateDirectoryA(parent.c_str(), nullptr);
    CreateDirectoryA(config.tempFolder.c_str(), nullptr);
    if (GetFileAttributesA(config.tempFolder.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
    SetEnvironmentVariableA("TMP", config.tempFolder.c_str());
    SetEnvironmentVariableA("TEMP", config.tempFolder.c_str());
    return true;
}

// Whether a run given --only measures this group of rows.
bool wanted(const BenchConfig& config, const char* group) {
    return config.only.empty() || config.only == group;
}

void note(ReportRow& row, const std::string& error) {
    if (!error.empty()) row.note = "failed: " + error;
}

std::string kibText(double bytes) {
    char text[32];
    snprintf(text, sizeof text, "%.1f KiB", bytes / KIB);
    return text;
}

std::string mibText(double bytes) {
    char text[32];
    snprintf(text, sizeof text, "%.1f MiB", bytes / MIB);
    return text;
}

double fileSize(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return 0;
    return static_cast<double>(data.nFileSizeLow) + static_cast<double>(data.nFileSizeHigh) * 4294967296.0;
}

} // namespace

int main(int argc, char** argv) {
    BenchConfig config;
    if (!parseOptions(argc, argv, config)) {
        fputs(USAGE, stderr);
        return 2;
    }
    if (!prepareTempFolder(config)) {
        fprintf(stderr, "tavolin_bench: no temp folder %s\n", config.tempFolder.c_str());
        return 1;
    }
    BenchModule module;
    if (!module.started) {
        fprintf(stderr, "tavolin_bench: the plug-in module did not start\n");
        return 1;
    }
    unsigned long largest = config.worldBytes > config.readBytes ? config.worldBytes : config.readBytes;
    if (config.scaleSegment * config.scaleSegments > largest)
        largest = config.scaleSegment * config.scaleSegments;
    if (static_cast<unsigned long>(config.byteRequests) > largest)
        largest = static_cast<unsigned long>(config.byteRequests);
    std::string memoryNote;
    fprintf(stderr, "memory ...\n");
    std::string memoryError;
    MemoryFigures memory;
    ReportRow memoryRow;
    memoryRow.name = "memory";
    memoryRow.measured = "memory, " + std::to_string(config.memoryInstances) +
                         " instances: committed private bytes with an instance (world record, window) in "
                         "each browser window vs the host with the windows alone; ratio = host alone / "
                         "with instances";
    // Measured before the run's large buffers exist, with a small world of
    // its own, so that they neither hide nor swamp what the instances take.
    std::vector<char> memoryWorld(256 * KIB);
    for (size_t i = 0; i < memoryWorld.size(); ++i)
        memoryWorld[i] = static_cast<char>('A' + i % 23);
    if (wanted(config, "memory") && benchMemory(config, memoryWorld, memory, memoryError) &&
        memory.instances > 0) {
        double perInstance = (memory.withInstances - memory.hostAlone) / memory.instances;
        memoryRow.plugin = kibText(perInstance) + "/instance";
        memoryRow.baseline = mibText(memory.hostAlone) + " alone";
        memoryRow.ratio = memory.withInstances > 0 ? memory.hostAlone / memory.withInstances : 0;
        memoryNote = format(
            "- memory: the DLL file has %s; the host has %s per browser window; measured first, on a "
            "fresh heap; heap bytes in use %.1f KiB per instance "
            "(%.1f MiB alone, %.1f MiB with %d instances); GetProcessMemoryInfo PrivateUsage "
            "%.1f MiB alone, %.1f MiB with the instances%s",
            kibText(fileSize(programFolder() + "\\NPTAVOLIN.dll")).c_str(), kibText(memory.perWindow).c_str(),
            (memory.heapInstances - memory.heapAlone) / memory.instances / KIB, memory.heapAlone / MIB,
            memory.heapInstances / MIB, memory.instances, memory.usageAlone / MIB,
            memory.usageInstances / MIB, memory.usageInstances > 0 ? "" : " (not given by this Wine)");
    }
    note(memoryRow, memoryError);
    std::vector<char> bytes(largest);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>('A' + i % 23);
    std::vector<ReportRow> rows;
    std::vector<std::string> footer = {"", "where the time goes:"};
    std::string error, readError;
    if (wanted(config, "stream")) {
        const unsigned long worldBlocks[] = {64 * KIB, 8 * KIB};
        for (unsigned long block : worldBlocks) {
            fprintf(stderr, "world stream in %s blocks ...\n", sizeText(block).c_str());
            std::string error;
            Pairs pairs = benchWorldStream(config, bytes, config.worldBytes, block, error);
            ReportRow row = throughputRow(
                "stream " + std::to_string(block / KIB) + "K",
                "world stream, " + sizeText(config.worldBytes) + " in " + sizeText(block) +
                    " blocks: NewStream, Write (the picture redrawn where it changes), DestroyStream "
                    "vs the limit: CreateFile, WriteFile of the same bytes in 1 MiB calls, CloseHandle, "
                    "in the same folder; both files checked byte for byte",
                pairs, config.worldBytes, block == 64 * KIB ? 0.9 : 0.8);
            note(row, error);
            rows.push_back(row);
            if (!pairs.empty()) {
                double blocks = static_cast<double>((config.worldBytes + block - 1) / block);
                double plugin = median(pairs.plugin) / blocks * 1e6,
                       baseline = median(pairs.baseline) / blocks * 1e6;
                footer.push_back(
                    format("- world stream in %s blocks: %.2f us per block through the plug-in, %.2f "
                           "us at the limit (%+.2f us)",
                           sizeText(block).c_str(), plugin, baseline, plugin - baseline));
            }
        }
        const unsigned long smallWorlds[] = {1 * KIB, 64 * KIB, 1 * MIB};
        for (unsigned long size : smallWorlds) {
            fprintf(stderr, "small worlds of %s ...\n", sizeText(size).c_str());
            std::string error;
            // A browser hands a small world over in one block.
            Pairs pairs = benchWorldStream(config, bytes, size, size, error);
            int count = worldsPerPair(size);
            ReportRow row = throughputRow(
                "world " + sizeText(size),
                "small world, " + sizeText(size) + " in one block, " + std::to_string(count) +
                    " worlds a pair, each into a fresh embed of its own window: NewStream, Write, "
                    "DestroyStream, to the file complete and closed (the launch left to the frame "
                    "rows) vs the limit: CreateFile, WriteFile, CloseHandle; every file checked",
                pairs, static_cast<double>(size) * count, 0.8);
            note(row, error);
            rows.push_back(row);
            if (!pairs.empty()) {
                StreamCalls calls = streamCalls(config, bytes, size, 31);
                footer.push_back(
                    format("- small world of %s: %.1f us a world through the plug-in, %.1f us at "
                           "the limit; call by call (medians of 31, one after the other): "
                           "NPP_NewStream %.1f us, NPP_Write %.1f us, NPP_DestroyStream %.1f us "
                           "against CreateFile %.1f us, WriteFile %.1f us, CloseHandle %.1f us; "
                           "the status picture painted in a fresh window %.1f us, again %.1f us",
                           sizeText(size).c_str(), median(pairs.plugin) / count * 1e6,
                           median(pairs.baseline) / count * 1e6, calls.open * 1e6, calls.write * 1e6,
                           calls.end * 1e6, calls.create * 1e6, calls.writeFile * 1e6, calls.close * 1e6,
                           calls.firstPaint * 1e6, calls.secondPaint * 1e6));
            }
        }
        double paint = paintSeconds(config, 1000);
        if (paint > 0)
            footer.push_back(format("- paintStatus alone in the same %dx%d window: %.1f us per call", 400,
                                    300, paint * 1e6));
    }

    if (wanted(config, "read")) {
        fprintf(stderr, "block and byte reads from a viewer process ...\n");
        ViewerReadPairs reads;
        benchViewerReads(config, bytes, reads, error);
        ReportRow blockRow = throughputRow(
            "read block",
            "block read, " + sizeText(config.readBytes) + " in " + sizeText(config.readBlock) +
                " blocks: PWM_URL_READ_BLOCK from a finished read, every block checked byte for "
                "byte outside the timing, vs the limit: one SendMessage round trip to a plain "
                "window in the plug-in's process plus a copy of the block from memory into a "
                "section mapped once",
            reads.blockRead, config.readBytes, 0.8);
        ReportRow byteRow = requestRow(
            "read byte",
            "byte read, " + std::to_string(config.byteRequests) +
                " requests, every byte checked: PWM_URL_READ_BYTE vs bare SendMessage to a plain window",
            reads.byteRead, static_cast<double>(config.byteRequests / config.byteRounds), 0.8);
        readError = error;
        if (reads.blockRead.empty()) note(blockRow, error);
        if (reads.byteRead.empty()) note(byteRow, error);
        rows.push_back(blockRow);
        rows.push_back(byteRow);
        if (!reads.blockRead.empty() && !reads.blockCalls.empty()) {
            double blocks = static_cast<double>((config.readBytes + config.readBlock - 1) / config.readBlock);
            double sum = 0;
            std::string parts;
            for (int i = 0; i < BLOCK_CALL_COUNT; ++i) {
                std::vector<double> each;
                for (const BlockCalls& calls : reads.blockCalls)
                    each.push_back(calls.seconds[i]);
                double seconds = median(each);
                sum += seconds;
                parts += format("%s%s %.1f us", i ? ", " : "", BLOCK_CALL_NAMES[i], seconds * 1e6);
            }
            double plugin = median(reads.blockRead.plugin) / blocks,
                   limit = median(reads.blockRead.baseline) / blocks;
            footer.push_back(
                format("- block read per %s block: plug-in %.1f us, limit (round trip + copy) %.1f us; "
                       "the calls the protocol asks for per block, made one by one: ",
                       sizeText(config.readBlock).c_str(), plugin * 1e6, limit * 1e6) +
                parts +
                format("; together %.1f us, which leaves the plug-in %.1f us of its own (the "
                       "limit over these forced calls: %.2f)",
                       sum * 1e6, (plugin - sum) * 1e6, sum > 0 ? limit / sum : 0));
        }
    }

    if (wanted(config, "script")) {
        fprintf(stderr, "script calls ...\n");
        error.clear();
        const long scriptCalls = config.quick ? 200 : 500;
        ScriptCallPairs scripts;
        benchScriptCalls(config, scriptCalls, scripts, error);
        ReportRow getCounterRow =
            requestRow("script get",
                       "script call, GetCounter, " + std::to_string(scriptCalls) +
                           " per round, in batches of " + std::to_string(SCRIPT_CALL_BATCH) +
                           " taking turns with the limit's: GetCounter through its stub against the "
                           "reference viewer vs a bare SendMessage round trip to the same viewer "
                           "window",
                       scripts.getCounter, scriptCalls, 0.9);
        ReportRow setStringRow =
            requestRow("script set",
                       "script call, SetStringProperty, " + std::to_string(scriptCalls) +
                           " per round, in the same batches: SetStringProperty (three atoms) "
                           "through its stub vs the same bare round trip",
                       scripts.setStringProperty, scriptCalls, 0);
        note(getCounterRow, error);
        note(setStringRow, error);
        rows.push_back(getCounterRow);
        rows.push_back(setStringRow);
    }

    if (wanted(config, "frame")) {
        struct FrameRow {
            const char* name;
            int entities; // 0: the sample world (6 entities)
            bool cold;
            double goal;
        };
        const FrameRow frameRows[] = {{"frame 6", 0, false, 1.5},
                                      {"frame 10000", 10000, false, 1.5},
                                      {"frame 100000", 100000, false, 1.5},
                                      {"frame cold", 0, true, 0}};
        for (const FrameRow& frame : frameRows) {
            fprintf(stderr, "time to first painted frame, %s ...\n", frame.name);
            error.clear();
            FirstFrameRun run;
            std::vector<char> world = frame.entities ? generatedWorld(frame.entities) : std::vector<char>();
            benchFirstFrame(config, frame.cold, frame.entities ? &world : nullptr, config.repetitions, run,
                            error);
            std::string what = frame.entities
                                   ? "a generated world of " + std::to_string(frame.entities) +
                                         " entities (" + kibText(static_cast<double>(world.size())) + ")"
                                   : std::string("the sample world (6 entities)");
            ReportRow row = durationRow(
                frame.name,
                std::string("time to first painted frame, ") +
                    (frame.cold ? "cold (the launch starts the watchdog too)"
                                : "warm (the watchdog already runs)") +
                    ": NPP_New, NPP_SetWindow, " + what +
                    " streamed in one block, the reference viewer started, to its first painted frame (its "
                    "window's picture, saved by the viewer, showing the world's background) vs starting "
                    "bench_start.exe, which creates its window and reports it by a sent message",
                run.pairs, frame.goal);
            note(row, error);
            rows.push_back(row);
            if (run.pairs.empty()) continue;
            std::string watchdog = run.watchdogUp >= 0
                                       ? format(", the watchdog's window up %.1f ms after the launch began",
                                                run.watchdogUp * 1000)
                                       : "";
            std::string requests =
                run.requests > 0
                    ? format("; the viewer's %d fetches and reads: the first asked for at %.1f ms, the "
                             "last served at %.1f ms",
                             run.requests, run.firstRequest * 1000, run.lastServed * 1000)
                    : "";
            const FirstFrameRun::Viewer& own = run.viewer;
            std::string viewer =
                own.read >= 0
                    ? format("; the viewer's own (medians): world read and indexed %.1f ms on a thread of its "
                             "own while the view's window was made in %.1f ms from the start, then %.1f ms "
                             "waiting for the world, %.1f ms for the control window and placing the view, "
                             "ready report %.1f ms, then %.1f ms to the first paint, which took %.1f ms (faces "
                             "%.1f, sort %.1f, fill %.1f, show %.1f; %.0f faces filled) and its "
                             "picture %.1f ms",
                             own.read * 1000, own.view * 1000, own.joined * 1000, own.windows * 1000,
                             own.report * 1000, own.waited * 1000,
                             (own.faces + own.sort + own.fill + own.show) * 1000, own.faces * 1000,
                             own.sort * 1000, own.fill * 1000, own.show * 1000, own.drawn,
                             own.snapshot * 1000)
                    : "";
            footer.push_back(
                format("- %s: %.1f ms in all (medians): stream %.1f ms (NPP_New to the "
                       "last NPP_Write), launch %.1f ms (NPP_DestroyStream: the watchdog %s, the "
                       "viewer's CreateProcess), viewer start to ready %.1f ms, ready to the "
                       "first painted frame %.1f ms%s%s%s",
                       frame.name, median(run.pairs.plugin) * 1000, run.stream * 1000, run.launch * 1000,
                       frame.cold ? "started" : "found and told", run.ready * 1000, run.painted * 1000,
                       watchdog.c_str(), requests.c_str(), viewer.c_str()));
        }
    }

    if (wanted(config, "window")) {
        fprintf(stderr, "dispatch ...\n");
        error.clear();
        Pairs dispatch = benchDispatch(config, error);
        ReportRow dispatchRow =
            operationRow("dispatch",
                         "dispatch, " + std::to_string(config.dispatchMessages) +
                             " messages per round: WM_COPYDATA of an unknown kind (last route) to the hooked "
                             "plug-in window vs to a plain unhooked window, same thread",
                         dispatch, config.dispatchMessages, "msg", 0.8);
        note(dispatchRow, error);
        rows.push_back(dispatchRow);
        if (!dispatch.empty())
            footer.push_back(format(
                "- dispatch: %.2f us per message more through the hook, the table walk and the "
                "WM_COPYDATA handler than to the plain procedure",
                (median(dispatch.plugin) - median(dispatch.baseline)) / config.dispatchMessages * 1e6));

        fprintf(stderr, "paint ...\n");
        error.clear();
        const int paintCount = config.quick ? 100 : 200;
        Pairs paintPairs = benchPaint(config, 1000, 800, paintCount, error);
        ReportRow paintRow =
            operationRow("paint",
                         "paint, 1000 x 800, " + std::to_string(paintCount) +
                             " per round: paintStatus (frame, progress bar) vs GetDC + FillRect "
                             "of the client area + ReleaseDC in the same window",
                         paintPairs, paintCount, "paint", 0);
        note(paintRow, error);
        rows.push_back(paintRow);
    }

    if (wanted(config, "scale")) {
        const int scaleCounts[] = {1, 10, 100, 1000};
        for (int openReads : scaleCounts) {
            fprintf(stderr, "scale with %d reads open ...\n", openReads);
            error.clear();
            Pairs scale = benchScale(config, bytes, openReads, error);
            ReportRow row = throughputRow(
                "scale " + std::to_string(openReads),
                "scale, " + std::to_string(openReads) + (openReads == 1 ? " read" : " reads") +
                    " open: block reads (" + sizeText(config.readBlock) + ") of the oldest of " +
                    std::to_string(openReads) +
                    " open reads vs of the only read of another instance, same thread; ratio = cost / cost",
                scale, config.scaleSegment, 0);
            if (!scale.empty()) row.ratio = scale.costRatio();
            row.atMost = true;
            row.goal = openReads == 100 ? 1.2 : openReads == 1000 ? 2.0 : 0;
            note(row, error);
            rows.push_back(row);
            if (!scale.empty() && openReads == 1000) {
                double blocks = static_cast<double>(config.scaleSegment / config.readBlock);
                footer.push_back(
                    format("- scale: with 1000 reads open a block costs %.1f us, with one %.1f us "
                           "(the read is found in a list of reads where it lies last)",
                           median(scale.plugin) / blocks * 1e6, median(scale.baseline) / blocks * 1e6));
            }
        }
    }

    if (wanted(config, "memory")) rows.push_back(memoryRow);

    if (!config.curvePath.empty() && wanted(config, "curve")) {
        fprintf(stderr, "world-size curve for the picture ...\n");
        error.clear();
        if (!benchCurve(config, bytes, error)) footer.push_back("- picture: " + error);
    }

    if (!config.entitiesCurvePath.empty() && wanted(config, "curve")) {
        // The entities curve, one run: a few pairs a point.
        FILE* out = fopen(config.entitiesCurvePath.c_str(), "w");
        if (out) {
            fprintf(out, "# entities plugin_ms bare_start_ms ratio ready_ms painted_ms\n");
            const int counts[] = {0, 1000, 10000, 30000, 60000, 100000};
            for (int entities : counts) {
                fprintf(stderr, "  entities curve point %d ...\n", entities);
                error.clear();
                FirstFrameRun run;
                std::vector<char> world = generatedWorld(entities);
                if (!benchFirstFrame(config, false, &world, config.curveRepetitions, run, error)) continue;
                fprintf(out, "%d %.2f %.2f %.3f %.2f %.2f\n", entities, median(run.pairs.plugin) * 1000,
                        median(run.pairs.baseline) * 1000, run.pairs.costRatio(), run.ready * 1000,
                        run.painted * 1000);
                fflush(out);
            }
            fclose(out);
        }
    }

    if (!config.embedsCurvePath.empty() && wanted(config, "curve")) {
        fprintf(stderr, "embeds curve ...\n");
        error.clear();
        if (!benchEmbedsCurve(config, error)) footer.push_back("- embeds curve: " + error);
    }

    if (!config.readsCurvePath.empty() && wanted(config, "curve")) {
        fprintf(stderr, "concurrent reads curve ...\n");
        error.clear();
        if (!benchConcurrentReadsCurve(config, bytes, error)) footer.push_back("- reads curve: " + error);
    }

    if (!memoryNote.empty()) footer.push_back(memoryNote);

    const char* thisBuild = sizeof(void*) == 8 ? "64-bit" : "32-bit";
    const char* otherBuild = sizeof(void*) == 8 ? "32-bit" : "64-bit";
    std::vector<std::string> heading = {
        std::string("NPTAVOLIN.dll benchmarks (") + thisBuild + "), " + wineVersion() + ", " + today() +
            (config.machine.empty() ? "" : ", " + config.machine),
        "method: one warm-up pair, then " + std::to_string(config.repetitions) +
            " pairs in alternating order (byte reads: " + std::to_string(config.byteRounds) + " rounds of " +
            std::to_string(config.byteRequests / config.byteRounds) +
            "); figures: the median and the minimum of those pairs; ratio: limit median / plug-in "
            "median, min ratio: limit minimum / plug-in minimum (1.0 = as fast as the limit; rows "
            "marked cost / cost the other way round)"};
    if (!readError.empty()) heading.push_back("cross-process rows: " + readError);
    std::string table = formatReport(heading, rows, footer);
    if (!config.besidePath.empty()) {
        std::string fields;
        if (FILE* beside = fopen(config.besidePath.c_str(), "rb")) {
            char buffer[4096];
            size_t got;
            while ((got = fread(buffer, 1, sizeof buffer, beside)) > 0)
                fields.append(buffer, got);
            fclose(beside);
        }
        table = formatSideBySide(std::string("both plug-ins side by side: the ") + thisBuild + " and the " +
                                     otherBuild +
                                     " NPTAVOLIN.dll, each ratio against the baseline built for "
                                     "the same architecture (the figures are in each one's table)",
                                 thisBuild, rows, otherBuild, fields) +
                "\n" + table;
    }
    if (!config.rowsPath.empty()) {
        if (FILE* out = fopen(config.rowsPath.c_str(), "wb")) {
            fputs(formatRowFields(rows).c_str(), out);
            fclose(out);
        } else {
            fprintf(stderr, "tavolin_bench: cannot write %s\n", config.rowsPath.c_str());
        }
    }
    fputs(table.c_str(), stdout);
    fflush(stdout);
    if (FILE* report = fopen(config.reportPath.c_str(), "w")) {
        fputs(table.c_str(), report);
        fclose(report);
    } else {
        fprintf(stderr, "tavolin_bench: cannot write %s\n", config.reportPath.c_str());
    }
    return 0;
}
