// The world-size curve for the picture, one run: worlds from 1 KiB to
// 64 MiB streamed in blocks of up to 64 KiB (NPP_NewStream, NPP_Write,
// NPP_DestroyStream), each point a few alternating pairs against the
// platform's limit for the same bytes (CreateFile, WriteFile in 1 MiB calls,
// CloseHandle), every file checked byte for byte.
#include <cstdio>

#include "Benchmarks.h"

namespace {

double mibPerSecond(double bytes, const std::vector<double>& seconds) {
    double time = median(seconds);
    return time > 0 ? bytes / MIB / time : 0;
}

} // namespace

bool benchCurve(const BenchConfig& config, const std::vector<char>& bytes, std::string& error) {
    FILE* out = fopen(config.curvePath.c_str(), "w");
    if (!out) {
        error = "cannot write " + config.curvePath;
        return false;
    }
    fprintf(out, "# world_KiB plugin_MiBps limit_MiBps ratio plugin_us_per_world limit_us_per_world\n");
    bool ok = true;
    for (unsigned long size = 1 * KIB; size <= 64 * MIB && size <= bytes.size(); size *= 4) {
        fprintf(stderr, "  curve point %lu KiB ...\n", size / KIB);
        BenchConfig point = config;
        point.repetitions = config.curveRepetitions;
        std::string failure;
        unsigned long block = size < 64 * KIB ? size : 64 * KIB;
        Pairs world = benchWorldStream(point, bytes, size, block, failure);
        if (world.empty()) {
            error = "curve point " + std::to_string(size / KIB) + " KiB: " + failure;
            ok = false;
            continue;
        }
        double count = worldsPerPair(size);
        fprintf(out, "%lu %.2f %.2f %.3f %.1f %.1f\n", size / KIB, mibPerSecond(size * count, world.plugin),
                mibPerSecond(size * count, world.baseline), world.ratio(), median(world.plugin) / count * 1e6,
                median(world.baseline) / count * 1e6);
        fflush(out);
    }
    fclose(out);
    return ok;
}
