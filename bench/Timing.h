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

// The times of one row, taken in pairs: the plug-in's path and its baseline,
// one right after the other in alternating order.
struct Pairs {
    std::vector<double> plugin;
    std::vector<double> baseline;

    void add(double pluginSeconds, double baselineSeconds) {
        plugin.push_back(pluginSeconds);
        baseline.push_back(baselineSeconds);
    }
    bool empty() const { return plugin.empty(); }
    // The median over the pairs of baseline time over plug-in time: the
    // plug-in's throughput as a share of the baseline's.
    double ratio() const {
        std::vector<double> ratios;
        for (size_t i = 0; i < plugin.size(); ++i)
            if (plugin[i] > 0) ratios.push_back(baseline[i] / plugin[i]);
        return median(ratios);
    }
    // The median over the pairs of plug-in time over baseline time: how many
    // times the baseline's cost the plug-in's path takes.
    double costRatio() const {
        std::vector<double> ratios;
        for (size_t i = 0; i < plugin.size(); ++i)
            if (baseline[i] > 0) ratios.push_back(plugin[i] / baseline[i]);
        return median(ratios);
    }
};
