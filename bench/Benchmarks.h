// The benchmark rows and what they share: the sizes of a run, an embed of
// the plug-in in the host browser, and the browser's side of a stream.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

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
    int byteRounds = 10;
    int repetitions = 7;
    std::string tempFolder; // the plug-in's temp folder and the baselines' files
    std::string reportPath;
    std::string helperPath; // bench_viewer.exe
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

    _NPP npp = {};
    NPWindow window;
};

// The browser's side of one stream: opens it with notifyData, hands the
// bytes over in blocks of block bytes, ends it as done and, for a request,
// tells its end to the plug-in. Answers whether the plug-in took every block.
bool feedStream(NPP npp, NPStream& stream, const char* url, void* notifyData, const std::vector<char>& bytes,
                unsigned long size, unsigned long block);

// Writes size bytes of bytes to path with fwrite in blocks; false on failure.
bool writeFile(const std::string& path, const std::vector<char>& bytes, unsigned long size,
               unsigned long block);

// A world of worldBytes through the stream callbacks in blocks of block
// bytes, against fwrite of the same blocks into the same folder.
Pairs benchWorldStream(const BenchConfig& config, const std::vector<char>& bytes, unsigned long block,
                       std::string& error);

// Seconds per paintStatus of an embed in the browser's window, the median
// over repetitions of count calls each; -1 without an embed.
double paintSeconds(const BenchConfig& config, int count);

struct ViewerReadPairs {
    Pairs blockRead; // seconds per whole read
    Pairs byteRead;  // seconds per round of byte requests
    // Seconds per whole read against a baseline that also reads the request
    // atom and maps the section for each block, as the plug-in does.
    Pairs blockReadMapped;
};
// Starts the viewer stand-in on an embed and serves the reads it opens;
// false, with error set, when the run could not be completed.
bool benchViewerReads(const BenchConfig& config, const std::vector<char>& bytes, ViewerReadPairs& pairs,
                      std::string& error);
