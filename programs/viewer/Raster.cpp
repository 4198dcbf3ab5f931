#include "Raster.h"

#include <algorithm>
#include <climits>

namespace {

// The smallest integer at or above a / b, and the largest at or below it,
// for b > 0.
int64_t ceilingOf(int64_t a, int64_t b) {
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}
int64_t floorOf(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

} // namespace

void Raster::clear(int width, int height, uint32_t pixel) {
    columns = std::max(1, width);
    rows = std::max(1, height);
    size_t size = static_cast<size_t>(columns) * static_cast<size_t>(rows);
    colours.assign(size, pixel);
    entities.assign(size, 0);
}

void Raster::fill(const POINT* corners, int count, uint32_t pixel, int32_t entity) {
    if (count < 2 || count > MAX_CORNERS) return;
    // Each edge that is not level, from its upper end down, with the
    // column it crosses the next row at: its upper end's column plus the
    // ceiling of rows * dx / dy, stepped from row to row by whole columns
    // and a remainder, so that a row costs no division.
    struct Edge {
        LONG from, to; // the rows it crosses: [from, to)
        int64_t x, excess, dy, step, stepExcess;
    };
    Edge edges[MAX_CORNERS];
    int edgeCount = 0;
    LONG top = LONG_MAX, bottom = LONG_MIN;
    for (int i = 0; i < count; ++i) {
        POINT a = corners[i], b = corners[(i + 1) % count];
        if (a.y == b.y) continue;
        if (a.y > b.y) std::swap(a, b);
        Edge& edge = edges[edgeCount];
        edge.from = std::max<LONG>(a.y, 0);
        edge.to = std::min<LONG>(b.y, rows);
        if (edge.from >= edge.to) continue;
        int64_t dx = static_cast<int64_t>(b.x) - a.x;
        edge.dy = static_cast<int64_t>(b.y) - a.y;
        edge.step = floorOf(dx, edge.dy);
        edge.stepExcess = dx - edge.step * edge.dy;
        int64_t along = (static_cast<int64_t>(edge.from) - a.y) * dx, columns = ceilingOf(along, edge.dy);
        edge.x = a.x + columns;
        edge.excess = columns * edge.dy - along;
        top = std::min(top, edge.from);
        bottom = std::max(bottom, edge.to);
        ++edgeCount;
    }
    int64_t crossings[MAX_CORNERS];
    for (LONG y = top; y < bottom; ++y) {
        int found = 0;
        for (int i = 0; i < edgeCount; ++i) {
            Edge& edge = edges[i];
            if (y < edge.from || y >= edge.to) continue;
            // In order as they come: a row has few crossings.
            int at = found++;
            for (; at > 0 && crossings[at - 1] > edge.x; --at)
                crossings[at] = crossings[at - 1];
            crossings[at] = edge.x;
            edge.x += edge.step;
            edge.excess -= edge.stepExcess;
            if (edge.excess < 0) {
                edge.excess += edge.dy;
                ++edge.x;
            }
        }
        uint32_t* colourRow = colours.data() + static_cast<size_t>(y) * columns;
        int32_t* entityRow = entities.data() + static_cast<size_t>(y) * columns;
        for (int i = 0; i + 1 < found; i += 2) {
            int64_t from = std::max<int64_t>(crossings[i], 0), to = std::min<int64_t>(crossings[i + 1], columns);
            for (int64_t x = from; x < to; ++x) {
                colourRow[x] = pixel;
                entityRow[x] = entity;
            }
        }
    }
}

int32_t Raster::entityAt(int x, int y) const {
    if (x < 0 || y < 0 || x >= columns || y >= rows) return 0;
    return entities[static_cast<size_t>(y) * columns + x];
}
