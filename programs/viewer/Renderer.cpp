#include "Renderer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "Clock.h"

namespace {

typedef Renderer::Face Face;

struct Vector {
    float x, y, z;
};

Vector operator-(Vector a, Vector b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
Vector operator*(Vector a, float k) {
    return {a.x * k, a.y * k, a.z * k};
}
float dot(Vector a, Vector b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

const float DEGREES = 3.14159265f / 180.0f;
const float NEAR_PLANE = 0.1f;

// Camera space: the viewpoint at the origin looking along +z, y up.
// Turning is linear, so a box's corners are its centre's place plus the
// turned axes scaled by its half sizes: one full transform a box.
struct Camera {
    explicit Camera(const Viewpoint& from)
        : eye{from.position[0], from.position[1], from.position[2]}, cosYaw(std::cos(from.yaw * DEGREES)),
          sinYaw(std::sin(from.yaw * DEGREES)), cosPitch(std::cos(from.pitch * DEGREES)),
          sinPitch(std::sin(from.pitch * DEGREES)), axes{turned({1, 0, 0}), turned({0, 1, 0}), turned({0, 0, 1})} {}

    Vector toCamera(Vector p) const { return turned(p - eye); }
    // A direction in camera space.
    Vector turned(Vector d) const {
        float x = d.x * cosYaw - d.z * sinYaw;
        float z = d.x * sinYaw + d.z * cosYaw;
        // A positive pitch looks down: points ahead at eye level rise on screen.
        float y = d.y * cosPitch + z * sinPitch;
        z = -d.y * sinPitch + z * cosPitch;
        return {x, y, z};
    }

    Vector eye;
    float cosYaw, sinYaw, cosPitch, sinPitch;
    Vector axes[3]; // the world's x, y and z in camera space
};

COLORREF shade(uint32_t colour, float light) {
    auto channel = [&](int shift) {
        return static_cast<BYTE>(std::min(255.0f, ((colour >> shift) & 0xFF) * light));
    };
    return RGB(channel(16), channel(8), channel(0));
}

struct Point2 {
    float x, y;
};

// A camera-space point for the cuts of faces that reach far beyond the view.
struct Precise {
    double x, y, z;
};

Precise lerp(const Precise& a, const Precise& b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// Keeps the part of a polygon on the inner side of one line or plane:
// inside(p) >= 0 is kept, and edges crossing it are cut where it is 0.
template <typename P, typename Inside> int clip(const P* in, int count, P* out, Inside inside) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const P& a = in[i];
        const P& b = in[(i + 1) % count];
        double da = inside(a), db = inside(b);
        if (da >= 0) out[kept++] = a;
        if ((da >= 0) != (db >= 0)) {
            double t = da / (da - db);
            out[kept++] = lerp(a, b, t);
        }
    }
    return kept;
}

// The part of the view a camera-space point lies in, for culling: a box is
// left out when all its corners lie beyond one side of the view.
struct View {
    float halfWidth, halfHeight;   // of the view at distance 1
    float focal, centreX, centreY; // the projection onto the window's pixels
    float left, top, right, bottom; // the band faces are cut to, just outside the frame
    unsigned outside(const Vector& p) const {
        unsigned sides = 0;
        if (p.z < NEAR_PLANE) sides |= 1;
        if (p.x > p.z * halfWidth) sides |= 2;
        if (-p.x > p.z * halfWidth) sides |= 4;
        if (p.y > p.z * halfHeight) sides |= 8;
        if (-p.y > p.z * halfHeight) sides |= 16;
        return sides;
    }
};

bool finite(const Vector& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The six faces of a box: the outward normal, and the corners (numbered by
// bits: 1 the +x side, 2 the +y side, 4 the +z side) in order around it.
struct BoxSide {
    Vector normal;
    int corners[4];
};
const BoxSide BOX_SIDES[6] = {
    {{1, 0, 0}, {1, 3, 7, 5}},  {{-1, 0, 0}, {0, 2, 6, 4}}, {{0, 1, 0}, {2, 3, 7, 6}},
    {{0, -1, 0}, {0, 1, 5, 4}}, {{0, 0, 1}, {4, 5, 7, 6}},  {{0, 0, -1}, {0, 1, 3, 2}},
};

// How brightly each side is lit, the same for every box.
struct Lighting {
    Lighting() {
        const Vector light = {0.32f, 0.84f, -0.43f};
        for (int i = 0; i < 6; ++i)
            side[i] = 0.45f + 0.55f * std::max(0.0f, dot(BOX_SIDES[i].normal, light));
    }
    float side[6];
};

Point2 project(const View& view, const Vector& c) {
    return {view.centreX + view.focal * c.x / c.z, view.centreY - view.focal * c.y / c.z};
}

// Whether a box, its middle and its half extents in camera space given,
// lies wholly in front of the eye and falls into one column or one row of
// pixels by its bounds alone; it is then left out without its corners
// worked out. The bounds are widened a little, so that a box they leave
// out is one its corners would leave out too.
bool boundedInOnePixelLine(const Vector& middle, const Vector& extent, const View& view) {
    float nearest = middle.z - extent.z, farthest = middle.z + extent.z;
    if (!(nearest > 2 * NEAR_PLANE)) return false;
    auto range = [&](float centre, float reach, float& low, float& high) {
        low = (centre - reach) / (centre - reach < 0 ? nearest : farthest);
        high = (centre + reach) / (centre + reach > 0 ? nearest : farthest);
    };
    float lowX, highX, lowY, highY;
    range(middle.x, extent.x, lowX, highX);
    range(middle.y, extent.y, lowY, highY);
    float columns[2] = {view.centreX + view.focal * lowX, view.centreX + view.focal * highX};
    float rows[2] = {view.centreY - view.focal * highY, view.centreY - view.focal * lowY};
    for (float* line : {columns, rows}) {
        float margin = 1e-3f + 1e-5f * std::max(std::fabs(line[0]), std::fabs(line[1]));
        line[0] -= margin;
        line[1] += margin;
    }
    for (float bound : {columns[0], columns[1], rows[0], rows[1]})
        if (!(std::fabs(bound) < 1e6f)) return false;
    return static_cast<LONG>(columns[0]) == static_cast<LONG>(columns[1]) ||
           static_cast<LONG>(rows[0]) == static_cast<LONG>(rows[1]);
}

void boxFaces(const Entity& e, const Camera& from, const View& view, const Lighting& lighting,
              std::vector<Face>& faces, std::vector<POINT>& points) {
    float half[3] = {e.size[0] / 2, e.size[1] / 2, e.size[2] / 2};
    Vector centre = {static_cast<float>(e.position[0]), static_cast<float>(e.position[1]),
                     static_cast<float>(e.position[2])};
    Vector middle = from.toCamera(centre);
    if (!finite(middle)) return;
    Vector along[3] = {from.axes[0] * half[0], from.axes[1] * half[1], from.axes[2] * half[2]};
    // How far the box reaches from its middle along each axis of the camera.
    Vector extent = {std::fabs(along[0].x) + std::fabs(along[1].x) + std::fabs(along[2].x),
                     std::fabs(along[0].y) + std::fabs(along[1].y) + std::fabs(along[2].y),
                     std::fabs(along[0].z) + std::fabs(along[1].z) + std::fabs(along[2].z)};
    if (boundedInOnePixelLine(middle, extent * 1.001f, view)) return;
    Vector corners[8];
    Point2 screen[8] = {};
    // Left out whole when every corner lies beyond the same side of the view.
    unsigned common = ~0u;
    // Or when, all in front of the eye, the corners fall into one column or
    // one row of pixels: every face would then enclose no pixel (faces are
    // filled at their corners' whole pixels, and a fill leaves out its
    // right and bottom edges), so it would draw nothing and never be hit.
    bool inFront = true;
    LONG columns[2] = {LONG_MAX, LONG_MIN}, rows[2] = {LONG_MAX, LONG_MIN};
    for (int corner = 0; corner < 8; ++corner) {
        // Each corner placed and turned by itself: the same corner, to the
        // bit, whichever face it belongs to.
        Vector c = from.toCamera({centre.x + (corner & 1 ? half[0] : -half[0]),
                                  centre.y + (corner & 2 ? half[1] : -half[1]),
                                  centre.z + (corner & 4 ? half[2] : -half[2])});
        if (!finite(c)) return;
        corners[corner] = c;
        common &= view.outside(c);
        if (c.z < NEAR_PLANE) {
            inFront = false;
            continue;
        }
        Point2 p = screen[corner] = project(view, c);
        // Far beyond the window a pixel number would not fit: such a box is drawn as usual.
        if (std::fabs(p.x) > 1e6f || std::fabs(p.y) > 1e6f) {
            inFront = false;
            continue;
        }
        LONG column = static_cast<LONG>(p.x), row = static_cast<LONG>(p.y);
        columns[0] = std::min(columns[0], column);
        columns[1] = std::max(columns[1], column);
        rows[0] = std::min(rows[0], row);
        rows[1] = std::max(rows[1], row);
    }
    if (common) return;
    if (inFront && (columns[0] == columns[1] || rows[0] == rows[1])) return;

    Vector eye = from.eye;
    for (int side = 0; side < 6; ++side) {
        const BoxSide& s = BOX_SIDES[side];
        const Vector& n = s.normal;
        Vector faceCentre = {centre.x + n.x * half[0], centre.y + n.y * half[1], centre.z + n.z * half[2]};
        if (dot(n, eye - faceCentre) <= 0) continue; // faces away
        Vector around[4] = {corners[s.corners[0]], corners[s.corners[1]], corners[s.corners[2]],
                            corners[s.corners[3]]};
        // A face wholly in front of the near plane and inside the band just
        // outside the frame, as most are, keeps its box's corners, already
        // projected.
        POINT pixels[Renderer::MAX_CORNERS];
        int count = 4;
        float depth;
        bool whole = true;
        for (int i = 0; i < 4; ++i) {
            const Point2& p = screen[s.corners[i]];
            whole = whole && around[i].z >= NEAR_PLANE && p.x >= view.left && p.x <= view.right &&
                    p.y >= view.top && p.y <= view.bottom;
        }
        if (whole) {
            depth = (around[0].z + around[1].z + around[2].z + around[3].z) / 4;
            for (int i = 0; i < 4; ++i)
                pixels[i] = {static_cast<LONG>(screen[s.corners[i]].x), static_cast<LONG>(screen[s.corners[i]].y)};
        } else {
            // Otherwise what lies behind the near plane is cut away, and then
            // what lies beyond the band, by the planes through the eye and
            // the band's edges; in double precision, since a face just
            // before the eye reaches millions of pixels beyond the frame,
            // where a float can no longer say where an edge crosses it.
            Precise kept[Renderer::MAX_CORNERS], cut[Renderer::MAX_CORNERS];
            for (int i = 0; i < 4; ++i)
                cut[i] = {around[i].x, around[i].y, around[i].z};
            count = clip(cut, 4, kept, [](const Precise& p) { return p.z - NEAR_PLANE; });
            if (count < 3) continue;
            double sum = 0;
            for (int i = 0; i < count; ++i)
                sum += kept[i].z;
            depth = static_cast<float>(sum / count);
            const double f = view.focal, left = view.left - view.centreX, right = view.right - view.centreX,
                         top = view.centreY - view.top, bottom = view.centreY - view.bottom;
            count = clip(kept, count, cut, [&](const Precise& p) { return f * p.x - left * p.z; });
            count = clip(cut, count, kept, [&](const Precise& p) { return right * p.z - f * p.x; });
            count = clip(kept, count, cut, [&](const Precise& p) { return top * p.z - f * p.y; });
            count = clip(cut, count, kept, [&](const Precise& p) { return f * p.y - bottom * p.z; });
            if (count < 3) continue;
            for (int i = 0; i < count; ++i)
                pixels[i] = {static_cast<LONG>(view.centreX + f * kept[i].x / kept[i].z),
                             static_cast<LONG>(view.centreY - f * kept[i].y / kept[i].z)};
        }
        LONG lowX = LONG_MAX, highX = LONG_MIN, lowY = LONG_MAX, highY = LONG_MIN;
        for (int i = 0; i < count; ++i) {
            lowX = std::min(lowX, pixels[i].x);
            highX = std::max(highX, pixels[i].x);
            lowY = std::min(lowY, pixels[i].y);
            highY = std::max(highY, pixels[i].y);
        }
        // A face whose corners share one column or one row encloses no
        // pixel (a fill leaves out its right and bottom edges).
        if (lowX == highX || lowY == highY) continue;
        Face face;
        face.entity = e.id;
        face.pixel = Raster::pixelOf(shade(e.colour, lighting.side[side]));
        face.depth = depth;
        face.first = static_cast<uint32_t>(points.size());
        face.count = static_cast<uint32_t>(count);
        points.insert(points.end(), pixels, pixels + count);
        faces.push_back(face);
    }
}

// A depth's bits, in the order of the depths: every depth is positive (in
// front of the near plane), and positive floats order as their bits do.
uint32_t depthBits(float depth) {
    uint32_t bits;
    memcpy(&bits, &depth, sizeof bits);
    return bits;
}

} // namespace

void Renderer::draw(HWND window, const World& world, const Viewpoint& from) {
    double began = clockSeconds();
    RECT area;
    GetClientRect(window, &area);
    int width = std::max(1L, area.right), height = std::max(1L, area.bottom);

    // A 60-degree horizontal field of view.
    float focal = (width / 2.0f) / std::tan(30 * DEGREES);
    View view = {width / 2.0f / focal, height / 2.0f / focal, focal, width / 2.0f, height / 2.0f,
                 -2, -2, width + 2.0f, height + 2.0f};
    Camera camera(from);
    static const Lighting lighting;
    faces.clear();
    corners.clear();
    for (const Entity& e : world.entities)
        if (e.shown) boxFaces(e, camera, view, lighting, faces, corners);
    double made = clockSeconds();

    // Far to near, and in the order they were made where depths are equal;
    // the faces stay where they are and only their order is sorted.
    order.resize(faces.size());
    for (size_t i = 0; i < faces.size(); ++i)
        order[i] = static_cast<uint64_t>(~depthBits(faces[i].depth)) << 32 | static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end());
    double sorted = clockSeconds();

    raster.clear(width, height, Raster::pixelOf(shade(world.background, 1)));
    for (uint64_t place : order) {
        const Face& face = faces[static_cast<uint32_t>(place)];
        raster.fill(&corners[face.first], static_cast<int>(face.count), face.pixel, face.entity);
    }
    double drawn = clockSeconds();

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = raster.width();
    info.bmiHeader.biHeight = -raster.height(); // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    if (HDC target = GetDC(window)) {
        SetDIBitsToDevice(target, 0, 0, raster.width(), raster.height(), 0, 0, 0, raster.height(),
                          raster.pixels(), &info, DIB_RGB_COLORS);
        ReleaseDC(window, target);
    }
    double shown = clockSeconds();
    times.faces = made - began;
    times.sort = sorted - made;
    times.fill = drawn - sorted;
    times.show = shown - drawn;
    times.drawn = faces.size();
}

int32_t Renderer::entityAt(POINT point) const {
    return raster.entityAt(point.x, point.y);
}

bool saveWindowBitmap(HWND window, const char* path) {
    RECT area;
    GetClientRect(window, &area);
    int width = area.right, height = area.bottom;
    if (width <= 0 || height <= 0) return false;
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HDC source = GetDC(window);
    HDC copy = CreateCompatibleDC(source);
    HBITMAP section = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(copy, section);
    BitBlt(copy, 0, 0, width, height, source, 0, 0, SRCCOPY);
    GdiFlush();
    DWORD rowBytes = ((width * 3 + 3) / 4) * 4, imageBytes = rowBytes * height;
    BITMAPFILEHEADER header = {};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof header + sizeof info.bmiHeader;
    header.bfSize = header.bfOffBits + imageBytes;
    info.bmiHeader.biSizeImage = imageBytes;
    // Written under another name and then put in place, so that a reader
    // never sees half a picture.
    std::string part = std::string(path) + ".part";
    bool saved = false;
    if (FILE* file = fopen(part.c_str(), "wb")) {
        saved = fwrite(&header, sizeof header, 1, file) == 1 &&
                fwrite(&info.bmiHeader, sizeof info.bmiHeader, 1, file) == 1 &&
                fwrite(bits, 1, imageBytes, file) == imageBytes;
        saved = fclose(file) == 0 && saved && MoveFileExA(part.c_str(), path, MOVEFILE_REPLACE_EXISTING);
    }
    SelectObject(copy, old);
    DeleteObject(section);
    DeleteDC(copy);
    ReleaseDC(window, source);
    return saved;
}
