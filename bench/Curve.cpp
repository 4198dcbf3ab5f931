// Throughput by block size, from 1 KiB to 1 MiB, for the picture: the world
// stream against fwrite, and the viewer's block reads against a bare round
// trip plus fread, each point a median over a few alternating pairs. The
// amount per point shrinks with the block size, so that the small blocks
// (whose cost is per block) do not make the run long.
#include <cstdio>

#include "Benchmarks.h"

namespace {

unsigned long pointBytes(unsigned long block, size_t available) {
    unsigned long bytes = block * 64;
    if (bytes < 4 * MIB) bytes = 4 * MIB;
    if (bytes > 16 * MIB) bytes = 16 * MIB;
    if (bytes > available) bytes = static_cast<unsigned long>(available) / block * block;
    return bytes;
}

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
    fprintf(out, "# block_KiB world_plugin_MiBps world_fwrite_MiBps read_plugin_MiBps read_baseline_MiBps "
                 "world_ratio read_ratio\n");
    bool ok = true;
    for (unsigned long block = 1 * KIB; block <= 1 * MIB; block *= config.quick ? 4 : 2) {
        unsigned long size = pointBytes(block, bytes.size());
        fprintf(stderr, "  curve point %lu KiB (%lu MiB) ...\n", block / KIB, size / MIB);
        BenchConfig point = config;
        point.repetitions = config.curveRepetitions;
        point.worldBytes = size;
        point.readBytes = size;
        point.readBlock = block;
        point.byteRequests = 0;
        std::string failure;
        Pairs world = benchWorldStream(point, bytes, block, failure);
        ViewerReadPairs reads;
        benchViewerReads(point, bytes, reads, failure);
        if (world.empty() || reads.blockRead.empty()) {
            error = "curve point " + std::to_string(block / KIB) + " KiB: " + failure;
            ok = false;
        }
        fprintf(out, "%lu %.2f %.2f %.2f %.2f %.3f %.3f\n", block / KIB, mibPerSecond(size, world.plugin),
                mibPerSecond(size, world.baseline), mibPerSecond(size, reads.blockRead.plugin),
                mibPerSecond(size, reads.blockRead.baseline), world.ratio(), reads.blockRead.ratio());
        fflush(out);
    }
    fclose(out);
    return ok;
}
