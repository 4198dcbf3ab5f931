// The reference viewer's polygon fill, in process, against GDI's own: every
// pixel of each polygon filled by the viewer is one that Polygon fills in a
// 32-bit DIB section, and the entity read back at a point is the one whose
// polygon region holds it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/Raster.h"

namespace {

const int WIDTH = 64, HEIGHT = 48;
const uint32_t BACKGROUND = 0x203040, FACE = 0xC03020;

struct PolygonCase {
    const char* what;
    std::vector<POINT> corners;
};

const PolygonCase polygonCases[] = {
    {"a triangle", {{5, 5}, {40, 9}, {17, 30}}},
    {"a triangle pointing down", {{3, 2}, {60, 2}, {31, 40}}},
    {"a rectangle", {{10, 10}, {30, 10}, {30, 20}, {10, 20}}},
    {"a rectangle wound the other way", {{10, 20}, {30, 20}, {30, 10}, {10, 10}}},
    {"a thin sliver", {{0, 0}, {63, 47}, {63, 46}}},
    {"a steep edge", {{20, 0}, {21, 47}, {30, 47}}},
    {"shallow edges", {{0, 20}, {63, 22}, {63, 25}, {0, 21}}},
    {"a bow tie (crossing edges)", {{5, 5}, {40, 30}, {40, 5}, {5, 30}}},
    {"a clipped face of nine corners", {{-2, 10}, {4, -2}, {30, -2}, {66, 8}, {66, 30}, {50, 50}, {20, 50},
                                        {-2, 40}, {-2, 25}}},
    {"beyond the frame on every side", {{-30, -30}, {100, -20}, {90, 80}, {-20, 70}}},
    {"wholly outside", {{70, 5}, {90, 5}, {80, 20}}},
    {"one column wide", {{12, 3}, {12, 30}, {13, 30}, {13, 3}}},
    {"corners in one column", {{12, 3}, {12, 30}, {12, 17}}},
    {"corners in one row", {{3, 12}, {30, 12}, {17, 12}}},
    {"a concave arrow", {{5, 5}, {40, 20}, {5, 35}, {15, 20}}},
};

// The polygon as GDI fills it: NULL pen, solid brush, alternate filling.
std::vector<uint32_t> gdiFill(const std::vector<POINT>& corners) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = WIDTH;
    info.bmiHeader.biHeight = -HEIGHT;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC canvas = CreateCompatibleDC(nullptr);
    HBITMAP section = CreateDIBSection(canvas, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<uint32_t> pixels;
    if (!section) {
        DeleteDC(canvas);
        return pixels;
    }
    HGDIOBJ oldBitmap = SelectObject(canvas, section);
    std::fill(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + WIDTH * HEIGHT, BACKGROUND);
    HGDIOBJ oldPen = SelectObject(canvas, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(canvas, GetStockObject(DC_BRUSH));
    SetDCBrushColor(canvas, RGB(0xC0, 0x30, 0x20));
    Polygon(canvas, corners.data(), static_cast<int>(corners.size()));
    GdiFlush();
    pixels.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + WIDTH * HEIGHT);
    SelectObject(canvas, oldBrush);
    SelectObject(canvas, oldPen);
    SelectObject(canvas, oldBitmap);
    DeleteObject(section);
    DeleteDC(canvas);
    return pixels;
}

// Compares the fill with GDI's pixel by pixel, and the entity read back at
// each pixel with the polygon region's own test.
void expectSameAsGdi(const std::vector<POINT>& corners) {
    std::vector<uint32_t> expected = gdiFill(corners);
    ASSERT_EQ(static_cast<size_t>(WIDTH * HEIGHT), expected.size()) << "no DIB section";
    Raster raster;
    raster.clear(WIDTH, HEIGHT, BACKGROUND);
    raster.fill(corners.data(), static_cast<int>(corners.size()), FACE, 9);
    HRGN region = CreatePolygonRgn(corners.data(), static_cast<int>(corners.size()), ALTERNATE);
    int wrong = 0;
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < WIDTH; ++x) {
            uint32_t want = expected[y * WIDTH + x] & 0xFFFFFF, got = raster.pixels()[y * WIDTH + x];
            if (want != got && wrong++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): GDI " << std::hex << want << ", ours " << got;
            int32_t hit = region && PtInRegion(region, x, y) ? 9 : 0;
            if (hit != raster.entityAt(x, y) && wrong++ < 5)
                ADD_FAILURE() << "entity at (" << x << ", " << y << "): region " << hit << ", ours "
                              << raster.entityAt(x, y);
        }
    if (region) DeleteObject(region);
    EXPECT_EQ(0, wrong) << "pixels that differ";
}

} // namespace

TEST(ViewerRaster, PolygonsFillAsGdiFillsThem) {
    for (const PolygonCase& c : polygonCases) {
        SCOPED_TRACE(c.what);
        expectSameAsGdi(c.corners);
    }
}

TEST(ViewerRaster, RandomPolygonsFillAsGdiFillsThem) {
    // Faces as the renderer hands them over: three to nine corners, a few
    // pixels beyond the frame at most, some tiny and some across it.
    uint32_t state = 12345;
    auto next = [&](int below) {
        state = state * 1103515245u + 12345u;
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(below));
    };
    for (int round = 0; round < 400; ++round) {
        int count = 3 + next(7), spread = next(2) ? 6 : WIDTH + 4;
        POINT origin = {next(WIDTH + 4) - 2, next(HEIGHT + 4) - 2};
        std::vector<POINT> corners;
        for (int i = 0; i < count; ++i)
            corners.push_back({origin.x + next(spread) - spread / 2, origin.y + next(spread) - spread / 2});
        std::string cornerText;
        for (const POINT& p : corners)
            cornerText += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ") ";
        SCOPED_TRACE(cornerText);
        expectSameAsGdi(corners);
        if (HasFailure()) break;
    }
}

TEST(ViewerRaster, LaterFacesCoverEarlierOnesAndTheFrameIsCleared) {
    Raster raster;
    raster.clear(8, 8, BACKGROUND);
    const POINT back[] = {{0, 0}, {8, 0}, {8, 8}, {0, 8}}, front[] = {{2, 2}, {6, 2}, {6, 6}, {2, 6}};
    raster.fill(back, 4, 0x111111, 1);
    raster.fill(front, 4, 0x222222, 2);
    EXPECT_EQ(1, raster.entityAt(1, 1));
    EXPECT_EQ(2, raster.entityAt(2, 2));
    EXPECT_EQ(2, raster.entityAt(5, 5));
    EXPECT_EQ(1, raster.entityAt(6, 6)) << "a fill leaves out its right and bottom edges";
    EXPECT_EQ(0x222222u, raster.pixels()[3 * 8 + 3]);
    EXPECT_EQ(0, raster.entityAt(-1, 0));
    EXPECT_EQ(0, raster.entityAt(8, 0));
    raster.clear(4, 3, BACKGROUND);
    EXPECT_EQ(4, raster.width());
    EXPECT_EQ(3, raster.height());
    EXPECT_EQ(0, raster.entityAt(1, 1));
    EXPECT_EQ(BACKGROUND, raster.pixels()[4 * 3 - 1]);
}
