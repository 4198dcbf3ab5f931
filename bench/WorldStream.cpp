// The world stream rows: a world handed to the plug-in through NPP_NewStream,
// NPP_Write (each block redrawing the progress picture where it changes) and
// NPP_DestroyStream, against the platform's limit for the same bytes: one
// CreateFile, WriteFile in 1 MiB calls and CloseHandle of a file in the same
// folder. Every file the plug-in made is compared with the bytes byte for
// byte, outside the timing. Each world takes a fresh embed, made and
// destroyed outside the timing, so that both sides start without a file,
// and the two sides alternate world by world within a pair.
#include <cstring>

#include "Benchmarks.h"
#include "instance/PluginInstance.h"
#include "plugin/callbacks.h"

namespace {

const char WORLD_URL[] = "http://bench.invalid/world.kvw";
const unsigned long LIMIT_CALL = MIB; // the baseline's WriteFile size

// Whether the file at path holds exactly the first size bytes of bytes.
bool holdsBytes(const char* path, const std::vector<char>& bytes, unsigned long size) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    std::vector<char> chunk(MIB);
    unsigned long at = 0;
    bool same = true;
    for (DWORD got = 0; same && ReadFile(file, chunk.data(), MIB, &got, nullptr) && got > 0; at += got)
        same = at + got <= size && memcmp(chunk.data(), bytes.data() + at, got) == 0;
    CloseHandle(file);
    return same && at == size;
}

// Seconds for one world of size bytes streamed into embed in blocks of
// block bytes, to the file complete and closed; -1 when the plug-in refused
// it. The launch that follows a world's end is measured by the first-frame
// rows, and is left out here.
double pluginWorld(BenchEmbed& embed, const std::vector<char>& bytes, unsigned long size, unsigned long block) {
    PluginInstance& instance = *static_cast<PluginInstance*>(embed.npp.pdata);
    instance.launchAttempted = 1;
    NPStream stream;
    double start = nowSeconds();
    bool taken = feedStream(&embed.npp, stream, WORLD_URL, nullptr, bytes, size, block);
    double seconds = nowSeconds() - start;
    return taken ? seconds : -1;
}

// Whether the world of embed is a closed file holding exactly the bytes.
bool worldFileHolds(BenchEmbed& embed, const std::vector<char>& bytes, unsigned long size) {
    PluginInstance& instance = *static_cast<PluginInstance*>(embed.npp.pdata);
    return instance.worldRecord && !instance.worldRecord->file &&
           holdsBytes(instance.worldRecord->path, bytes, size);
}

// Seconds for the limit's file of size bytes at path; -1 on failure.
double limitFile(const std::string& path, const std::vector<char>& bytes, unsigned long size) {
    double start = nowSeconds();
    bool written = writeFileAtLimit(path, bytes, size);
    double seconds = nowSeconds() - start;
    return written ? seconds : -1;
}

// One pair of a world row: count worlds of size bytes, each into a fresh
// embed in a browser window of its own, made before and destroyed after
// outside the timing (as the limit's files are deleted outside it). In each,
// the plug-in's stream and the limit's file are timed one right after the
// other, and the side that goes first alternates from world to world and
// from pair to pair: both sides then see the same load, and the same state
// that the making of the embed's windows leaves (the first file made after
// it costs more than the next one, whichever side makes it). Each side's
// seconds are summed apart into plugin and limit. Every file is checked
// byte for byte after both are timed. False when the plug-in refused a
// world or a file came out wrong.
bool worldPair(const BenchConfig& config, const std::vector<char>& bytes, unsigned long size, unsigned long block,
               int count, int round, double& plugin, double& limit) {
    plugin = limit = 0;
    for (int i = 0; i < count; ++i) {
        std::string path = config.tempFolder + "\\limit-world-" + std::to_string(i) + ".kvw";
        DeleteFileA(path.c_str()); // one an earlier run left
        BrowserWindow browser;
        BenchEmbed embed(browser);
        if (!embed.live()) return false;
        double p, l;
        if ((i + round) % 2 == 0) {
            p = pluginWorld(embed, bytes, size, block);
            l = limitFile(path, bytes, size);
        } else {
            l = limitFile(path, bytes, size);
            p = pluginWorld(embed, bytes, size, block);
        }
        bool same = p >= 0 && l >= 0 && worldFileHolds(embed, bytes, size) && holdsBytes(path.c_str(), bytes, size);
        DeleteFileA(path.c_str());
        if (!same) return false;
        plugin += p;
        limit += l;
    }
    return true;
}

} // namespace

bool writeFileAtLimit(const std::string& path, const std::vector<char>& bytes, unsigned long size) {
    if (bytes.size() < size) return false;
    // CREATE_NEW, since the file is new: under Wine on ext4, CREATE_ALWAYS
    // makes the CloseHandle after a write cost some 50 us more (the
    // kernel flushes a file opened to be truncated when it is closed).
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    bool written = true;
    for (unsigned long at = 0; written && at < size; at += LIMIT_CALL) {
        DWORD length = static_cast<DWORD>(size - at < LIMIT_CALL ? size - at : LIMIT_CALL), done = 0;
        written = WriteFile(file, bytes.data() + at, length, &done, nullptr) && done == length;
    }
    return CloseHandle(file) && written;
}

int worldsPerPair(unsigned long size) {
    // Enough worlds for some milliseconds of work on each side, whatever their size.
    unsigned long count = 4 * MIB / size;
    return count < 1 ? 1 : count > 64 ? 64 : static_cast<int>(count);
}

Pairs benchWorldStream(const BenchConfig& config, const std::vector<char>& bytes, unsigned long size,
                       unsigned long block, std::string& error) {
    int count = worldsPerPair(size);
    // A warm-up pair first (round -1), not kept.
    Pairs pairs;
    for (int round = -1; round < config.repetitions; ++round) {
        double plugin, limit;
        if (!worldPair(config, bytes, size, block, count, round, plugin, limit)) {
            error = "a world file did not hold the bytes streamed, or a stream was refused";
            return Pairs();
        }
        if (round >= 0) pairs.add(plugin, limit);
    }
    return pairs;
}

StreamCalls streamCalls(const BenchConfig& config, const std::vector<char>& bytes, unsigned long size,
                        int count) {
    std::vector<double> times[8];
    std::string path = config.tempFolder + "\\limit-calls.kvw";
    DeleteFileA(path.c_str()); // one an earlier run left
    for (int i = 0; i < count; ++i) {
        BrowserWindow browser;
        BenchEmbed embed(browser);
        if (!embed.live()) break;
        PluginInstance& instance = *static_cast<PluginInstance*>(embed.npp.pdata);
        instance.launchAttempted = 1;
        // Two paints of the status picture in the fresh window, outside the stream.
        double painted[3];
        painted[0] = nowSeconds();
        instance.paintStatus();
        painted[1] = nowSeconds();
        instance.paintStatus();
        painted[2] = nowSeconds();
        times[6].push_back(painted[1] - painted[0]);
        times[7].push_back(painted[2] - painted[1]);
        NPStream stream = NPStream();
        stream.url = WORLD_URL;
        stream.end = size;
        auto pluginCalls = [&] {
            uint16 type = 0;
            double at[4];
            at[0] = nowSeconds();
            NPP_NewStream(&embed.npp, nullptr, &stream, 0, &type);
            at[1] = nowSeconds();
            NPP_Write(&embed.npp, &stream, 0, static_cast<int32>(size), const_cast<char*>(bytes.data()));
            at[2] = nowSeconds();
            NPP_DestroyStream(&embed.npp, &stream, NPRES_DONE);
            at[3] = nowSeconds();
            for (int call = 0; call < 3; ++call)
                times[call].push_back(at[call + 1] - at[call]);
        };
        auto limitCalls = [&] {
            double at[4];
            at[0] = nowSeconds();
            HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            at[1] = nowSeconds();
            DWORD done = 0;
            WriteFile(file, bytes.data(), size, &done, nullptr);
            at[2] = nowSeconds();
            CloseHandle(file);
            at[3] = nowSeconds();
            for (int call = 0; call < 3; ++call)
                times[3 + call].push_back(at[call + 1] - at[call]);
        };
        // The side that goes first alternates, as in the rows.
        if (i % 2 == 0) {
            pluginCalls();
            limitCalls();
        } else {
            limitCalls();
            pluginCalls();
        }
        DeleteFileA(path.c_str());
    }
    StreamCalls calls;
    calls.open = median(times[0]);
    calls.write = median(times[1]);
    calls.end = median(times[2]);
    calls.create = median(times[3]);
    calls.writeFile = median(times[4]);
    calls.close = median(times[5]);
    calls.firstPaint = median(times[6]);
    calls.secondPaint = median(times[7]);
    return calls;
}

double paintSeconds(const BenchConfig& config, int count) {
    BrowserWindow browser;
    BenchEmbed embed(browser);
    if (!embed.live()) return -1;
    PluginInstance& instance = *static_cast<PluginInstance*>(embed.npp.pdata);
    std::vector<double> times;
    for (int repetition = 0; repetition < config.repetitions; ++repetition) {
        double start = nowSeconds();
        for (int i = 0; i < count; ++i)
            instance.paintStatus();
        times.push_back((nowSeconds() - start) / count);
    }
    return median(times);
}
