// The cross-process rows: the viewer stand-in (bench_viewer.exe, a process of
// its own) reads from the plug-in window by block and by byte, and times the
// bare platform work beside it. This side plays the browser: it owns the
// plug-in window and a plain window for the baseline, streams every read the
// stand-in opens to its end, and collects the stand-in's times.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <list>

#include "BenchShared.h"
#include "Benchmarks.h"

namespace {

// A request the plug-in made of the browser and the stream that serves it.
struct ServedRead {
    std::string url;
    void* notifyData;
    NPStream stream;
};

long windowNumber(HWND window) {
    return static_cast<long>(reinterpret_cast<INT_PTR>(window));
}

bool readResults(const std::string& path, ViewerReadPairs& pairs, std::string& error) {
    FILE* file = fopen(path.c_str(), "r");
    if (!file) {
        error = "the viewer stand-in wrote no results";
        return false;
    }
    char line[512];
    while (fgets(line, sizeof line, file)) {
        char tag[16];
        double plugin, baseline;
        if (strncmp(line, BENCH_TAG_ERROR, strlen(BENCH_TAG_ERROR)) == 0) {
            error = std::string("viewer stand-in: ") + (line + strlen(BENCH_TAG_ERROR) + 1);
            while (!error.empty() && (error.back() == '\n' || error.back() == '\r'))
                error.pop_back();
        } else if (sscanf(line, "%15s %lf %lf", tag, &plugin, &baseline) == 3) {
            if (strcmp(tag, BENCH_TAG_BLOCK) == 0) pairs.blockRead.add(plugin, baseline);
            if (strcmp(tag, BENCH_TAG_BYTE) == 0) pairs.byteRead.add(plugin, baseline);
        }
        if (strncmp(line, BENCH_TAG_BLOCK_CALLS, strlen(BENCH_TAG_BLOCK_CALLS)) == 0) {
            BlockCalls calls;
            const char* at = line + strlen(BENCH_TAG_BLOCK_CALLS);
            for (double& seconds : calls.seconds) {
                char* end = nullptr;
                seconds = strtod(at, &end);
                at = end;
            }
            pairs.blockCalls.push_back(calls);
        }
    }
    fclose(file);
    return error.empty();
}

} // namespace

bool benchViewerReads(const BenchConfig& config, const std::vector<char>& bytes, ViewerReadPairs& pairs,
                      std::string& error) {
    BrowserWindow browser;
    BenchEmbed embed(browser);
    PlainWindow plain;
    if (!embed.openWorld(BENCH_ORIGIN "/reads.kvw") || !plain.window) {
        error = "no embed or plain window";
        return false;
    }
    std::string baselineFile = config.tempFolder + "\\baseline-read.dat";
    std::string resultsFile = config.tempFolder + "\\bench-viewer-results.txt";
    DeleteFileA(resultsFile.c_str());
    if (!writeFile(baselineFile, bytes, config.readBytes, config.readBlock)) {
        error = "the baseline read file could not be written";
        return false;
    }
    OwnHandle ready(CreateEventA(nullptr, FALSE, FALSE, BENCH_READ_READY_EVENT));

    // The plug-in asks for each read with NPN_GetURLNotify while the stand-in's
    // request is handled; the stream is served once that request has returned.
    std::deque<ServedRead*> pending;
    std::list<ServedRead> served;
    BrowserHost* host = BrowserHost::current();
    host->onCall = [&](const BrowserCall& call) {
        if (call.name != "geturlnotify") return;
        served.push_back(ServedRead{call.url, call.notifyData, NPStream()});
        pending.push_back(&served.back());
    };

    char commandLine[2048];
    int length = snprintf(commandLine, sizeof commandLine, "\"%s\" %ld %ld %lu %lu %d %ld %d \"%s\" \"%s\"",
                          config.helperPath.c_str(), windowNumber(browser.child.window),
                          windowNumber(plain.window), config.readBytes, config.readBlock, config.repetitions,
                          config.byteRequests, config.byteRounds, baselineFile.c_str(), resultsFile.c_str());
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (length <= 0 || length >= static_cast<int>(sizeof commandLine) ||
        !CreateProcessA(nullptr, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
        host->onCall = nullptr;
        error = "the viewer stand-in could not be started: " + config.helperPath;
        return false;
    }
    OwnHandle process(started.hProcess);
    CloseHandle(started.hThread);

    DWORD deadline = GetTickCount() + 10 * BENCH_WAIT_MS;
    bool ended = false;
    while (!ended) {
        DWORD wait = MsgWaitForMultipleObjects(1, &process.handle, FALSE, BENCH_WAIT_MS, QS_ALLINPUT);
        if (wait == WAIT_OBJECT_0) ended = true;
        pumpMessages();
        while (!pending.empty()) {
            ServedRead& read = *pending.front();
            pending.pop_front();
            // The byte read holds a round more than is reported: the warm-up.
            unsigned long size = read.url == BENCH_BYTES_URL
                                     ? static_cast<unsigned long>(config.byteRequests +
                                                                  config.byteRequests / config.byteRounds)
                                     : config.readBytes;
            feedStream(&embed.npp, read.stream, read.url.c_str(), read.notifyData, bytes, size,
                       config.readBlock);
            SetEvent(ready.handle);
        }
        if (!ended && static_cast<LONG>(GetTickCount() - deadline) > 0) {
            // The stand-in is ours and has stopped answering: end it.
            TerminateProcess(process.handle, 1);
            WaitForSingleObject(process.handle, BENCH_WAIT_MS);
            error = "the viewer stand-in did not finish in time";
            ended = true;
        }
    }
    host->onCall = nullptr;
    DeleteFileA(baselineFile.c_str());
    if (!error.empty()) return false;
    DWORD exitCode = 1;
    GetExitCodeProcess(process.handle, &exitCode);
    bool ok = readResults(resultsFile, pairs, error);
    DeleteFileA(resultsFile.c_str());
    if (ok && exitCode != 0) {
        error = "the viewer stand-in failed";
        ok = false;
    }
    return ok;
}
