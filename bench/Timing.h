// Wall-clock seconds from the performance counter, and the median of
// alternating measurements.
#pragma once

#include <windows.h>

#include <algorithm>
#include <vector>

inline double nowSeconds() {
    static const double ticksPerSecond = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / ticksPerSecond;
}

inline double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

inline double minimum(const std::vector<double>& values) {
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

// The times of one row, taken in pairs: the plug-in's path and its baseline,
// one right after the other in alternating order, after a warm-up pair that
// is not kept. The figures shown and the ratios come from the same pairs:
// the ratio is the baseline's median over the plug-in's median (and the same
// for the minimums), so that it can be checked against the figures beside it.
struct Pairs {
    std::vector<double> plugin;
    std::vector<double> baseline;

    void add(double pluginSeconds, double baselineSeconds) {
        plugin.push_back(pluginSeconds);
        baseline.push_back(baselineSeconds);
    }
    bool empty() const { return plugin.empty(); }
    // The plug-in's throughput as a share of the baseline's: baseline time
    // over plug-in time, of the medians.
    double ratio() const { return empty() || median(plugin) <= 0 ? 0 : median(baseline) / median(plugin); }
    // The same of the minimums: each side at its least disturbed.
    double minimumRatio() const {
        return empty() || minimum(plugin) <= 0 ? 0 : minimum(baseline) / minimum(plugin);
    }
    // How many times the baseline's cost the plug-in's path takes: plug-in
    // time over baseline time, of the medians and of the minimums.
    double costRatio() const {
        return empty() || median(baseline) <= 0 ? 0 : median(plugin) / median(baseline);
    }
    double minimumCostRatio() const {
        return empty() || minimum(baseline) <= 0 ? 0 : minimum(plugin) / minimum(baseline);
    }
};

// Pairs are measured at least this many times, whatever a run asks for.
const int LEAST_PAIRS = 15;

// A warm-up pair, then repetitions pairs in alternating order. Each side
// answers its seconds, or a negative value when it failed; the first failure
// ends the row with no pairs.
template <typename Plugin, typename Baseline>
Pairs measurePairs(int repetitions, Plugin plugin, Baseline baseline, bool& failed) {
    Pairs pairs;
    failed = false;
    for (int round = -1; round < repetitions; ++round) {
        double p, b;
        if (round % 2 == 0) {
            p = plugin();
            b = baseline();
        } else {
            b = baseline();
            p = plugin();
        }
        if (p < 0 || b < 0) {
            failed = true;
            return Pairs();
        }
        if (round >= 0) pairs.add(p, b);
    }
    return pairs;
}

// The seconds of count calls of each side, made in alternating batches of at
// most batch calls (the plug-in's first when pluginFirst), each side's
// batches summed. For two sides whose calls are short and alike (round trips
// to the same window), so that a burst of load that outlasts a batch slows
// both sides alike instead of the one whose turn it is.
struct PairSeconds {
    double plugin = 0, baseline = 0;
};

template <typename Plugin, typename Baseline>
PairSeconds interleavedSeconds(long count, long batch, bool pluginFirst, Plugin plugin, Baseline baseline) {
    PairSeconds seconds;
    auto timed = [](long calls, auto& call) {
        double start = nowSeconds();
        for (long i = 0; i < calls; ++i)
            call();
        return nowSeconds() - start;
    };
    for (long done = 0; done < count; done += batch) {
        long calls = std::min(batch, count - done);
        if (pluginFirst) {
            seconds.plugin += timed(calls, plugin);
            seconds.baseline += timed(calls, baseline);
        } else {
            seconds.baseline += timed(calls, baseline);
            seconds.plugin += timed(calls, plugin);
        }
    }
    return seconds;
}
