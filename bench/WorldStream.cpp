// The world stream row: a world handed to the plug-in through NPP_NewStream,
// NPP_Write (each block redrawing the progress picture where it changes) and
// NPP_DestroyStream, against fwrite of the same blocks to a file in the same
// folder. Each repetition takes a fresh embed, so that both sides start
// without a file and leave theirs to be deleted outside the timing.
#include "Benchmarks.h"
#include "instance/PluginInstance.h"

namespace {

const char WORLD_URL[] = "http://bench.invalid/world.kvw";

// Seconds for the plug-in's path, or -1 when the plug-in refused the stream.
double pluginWorld(const BenchConfig& config, const BrowserWindow& browser, const std::vector<char>& bytes,
                   unsigned long block) {
    BenchEmbed embed(browser);
    if (!embed.live()) return -1;
    NPStream stream;
    double start = nowSeconds();
    bool taken = feedStream(&embed.npp, stream, WORLD_URL, nullptr, bytes, config.worldBytes, block);
    double seconds = nowSeconds() - start;
    return taken ? seconds : -1;
}

double baselineWorld(const BenchConfig& config, const std::vector<char>& bytes, unsigned long block) {
    std::string path = config.tempFolder + "\\baseline-world.kvw";
    double start = nowSeconds();
    bool written = writeFile(path, bytes, config.worldBytes, block);
    double seconds = nowSeconds() - start;
    DeleteFileA(path.c_str());
    return written ? seconds : -1;
}

} // namespace

Pairs benchWorldStream(const BenchConfig& config, const std::vector<char>& bytes, unsigned long block,
                       std::string& error) {
    BrowserWindow browser;
    Pairs pairs;
    for (int repetition = 0; repetition < config.repetitions; ++repetition) {
        double plugin, baseline;
        if (repetition % 2 == 0) {
            plugin = pluginWorld(config, browser, bytes, block);
            baseline = baselineWorld(config, bytes, block);
        } else {
            baseline = baselineWorld(config, bytes, block);
            plugin = pluginWorld(config, browser, bytes, block);
        }
        if (plugin < 0 || baseline < 0) {
            error = plugin < 0 ? "the plug-in did not take the world stream" : "the baseline file failed";
            return Pairs();
        }
        pairs.add(plugin, baseline);
    }
    return pairs;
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
