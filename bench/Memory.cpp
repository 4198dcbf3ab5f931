// The memory row: the private memory of this process with many browser
// windows, then with an instance of the plug-in in each window, each holding
// a world record whose stream has delivered its first block.
#include "Benchmarks.h"

#include "plugin/callbacks.h"

#include <psapi.h>

#include <memory>

namespace {

const char MEMORY_WORLD_URL[] = "http://bench.invalid/memory.kvw";

// Committed private memory of this process, from a walk of its address space.
double committedPrivate() {
    double total = 0;
    MEMORY_BASIC_INFORMATION region;
    const char* at = nullptr;
    while (VirtualQuery(at, &region, sizeof region) == sizeof region) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) total += region.RegionSize;
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return total;
}

// Bytes in use in every heap of this process, from a walk of their blocks:
// unlike committed memory, it does not hide allocations in free space that
// earlier work left behind.
double heapInUse() {
    HANDLE heaps[64];
    DWORD count = GetProcessHeaps(64, heaps);
    if (count > 64) count = 64;
    double total = 0;
    for (DWORD i = 0; i < count; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) total += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return total;
}

double privateUsage() {
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                              sizeof counters))
        return 0;
    return static_cast<double>(counters.PrivateUsage);
}

struct WorldEmbed {
    explicit WorldEmbed(const BrowserWindow& browser) : embed(browser) {}
    BenchEmbed embed;
    NPStream stream = NPStream();
    bool streaming = false;
};

} // namespace

bool benchMemory(const BenchConfig& config, const std::vector<char>& bytes, MemoryFigures& figures,
                 std::string& error) {
    const unsigned long firstBlock = 64 * KIB;
    if (bytes.size() < firstBlock) {
        error = "too few bytes";
        return false;
    }
    int count = config.memoryInstances;
    BrowserHost::current()->forgetCalls();
    double before = committedPrivate();
    std::vector<std::unique_ptr<BrowserWindow>> windows;
    for (int i = 0; i < count; ++i)
        windows.push_back(std::unique_ptr<BrowserWindow>(new BrowserWindow()));
    pumpMessages();
    figures.hostAlone = committedPrivate();
    figures.usageAlone = privateUsage();
    figures.heapAlone = heapInUse();
    figures.perWindow = (figures.hostAlone - before) / count;

    std::vector<std::unique_ptr<WorldEmbed>> embeds;
    for (int i = 0; i < count; ++i) {
        embeds.push_back(std::unique_ptr<WorldEmbed>(new WorldEmbed(*windows[i])));
        WorldEmbed& world = *embeds.back();
        if (!world.embed.live()) {
            error = "embed " + std::to_string(i + 1) + " did not start";
            break;
        }
        world.stream.url = MEMORY_WORLD_URL;
        world.stream.end = static_cast<uint32>(4 * firstBlock);
        uint16 type = 0;
        if (NPP_NewStream(&world.embed.npp, nullptr, &world.stream, 0, &type) != NPERR_NO_ERROR) {
            error = "the world stream of embed " + std::to_string(i + 1) + " was refused";
            break;
        }
        world.streaming = true;
        NPP_Write(&world.embed.npp, &world.stream, 0, static_cast<int32>(firstBlock),
                  const_cast<char*>(bytes.data()));
    }
    pumpMessages();
    BrowserHost::current()->forgetCalls();
    figures.withInstances = committedPrivate();
    figures.usageInstances = privateUsage();
    figures.heapInstances = heapInUse();
    figures.instances = static_cast<int>(embeds.size());
    // Broken off, so that no viewer is started on a short world.
    for (auto& world : embeds)
        if (world->streaming) NPP_DestroyStream(&world->embed.npp, &world->stream, NPRES_USER_BREAK);
    embeds.clear();
    windows.clear();
    pumpMessages();
    BrowserHost::current()->forgetCalls();
    return error.empty();
}

bool benchEmbedsCurve(const BenchConfig& config, std::string& error) {
    FILE* out = fopen(config.embedsCurvePath.c_str(), "w");
    if (!out) {
        error = "cannot write " + config.embedsCurvePath;
        return false;
    }
    fprintf(out, "# embeds create_us_per_embed destroy_us_per_embed heap_KiB_per_embed\n");
    const int counts[] = {1, 10, 100, 300, 1000};
    for (int count : counts) {
        fprintf(stderr, "  embeds curve point %d ...\n", count);
        std::vector<std::unique_ptr<BrowserWindow>> windows;
        for (int i = 0; i < count; ++i)
            windows.push_back(std::unique_ptr<BrowserWindow>(new BrowserWindow()));
        pumpMessages();
        BrowserHost::current()->forgetCalls();
        double heapBefore = heapInUse();
        std::vector<std::unique_ptr<BenchEmbed>> embeds;
        double start = nowSeconds();
        for (int i = 0; i < count; ++i)
            embeds.push_back(std::unique_ptr<BenchEmbed>(new BenchEmbed(*windows[i])));
        double created = nowSeconds() - start;
        BrowserHost::current()->forgetCalls();
        double heapWith = heapInUse();
        start = nowSeconds();
        embeds.clear();
        double destroyed = nowSeconds() - start;
        windows.clear();
        pumpMessages();
        BrowserHost::current()->forgetCalls();
        fprintf(out, "%d %.2f %.2f %.2f\n", count, created / count * 1e6, destroyed / count * 1e6,
                (heapWith - heapBefore) / count / KIB);
        fflush(out);
    }
    fclose(out);
    return true;
}
