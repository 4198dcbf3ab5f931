#include "Renderer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace {

struct Vector {
    float x, y, z;
};

Vector operator-(Vector a, Vector b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
float dot(Vector a, Vector b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

const float DEGREES = 3.14159265f / 180.0f;
const float NEAR_PLANE = 0.1f;

// A viewpoint with its angles' sines and cosines worked out once a frame,
// not once a corner.
struct Camera {
    explicit Camera(const Viewpoint& from)
        : eye{from.position[0], from.position[1], from.position[2]}, cosYaw(std::cos(from.yaw * DEGREES)),
          sinYaw(std::sin(from.yaw * DEGREES)), cosPitch(std::cos(from.pitch * DEGREES)),
          sinPitch(std::sin(from.pitch * DEGREES)) {}
    Vector eye;
    float cosYaw, sinYaw, cosPitch, sinPitch;
};

// Camera space: the viewpoint at the origin looking along +z, y up.
Vector toCamera(Vector p, const Camera& from) {
    Vector d = p - from.eye;
    float x = d.x * from.cosYaw - d.z * from.sinYaw;
    float z = d.x * from.sinYaw + d.z * from.cosYaw;
    // A positive pitch looks down: points ahead at eye level rise on screen.
    float y = d.y * from.cosPitch + z * from.sinPitch;
    z = -d.y * from.sinPitch + z * from.cosPitch;
    return {x, y, z};
}

COLORREF shade(uint32_t colour, float light) {
    auto channel = [&](int shift) {
        return static_cast<BYTE>(std::min(255.0f, ((colour >> shift) & 0xFF) * light));
    };
    return RGB(channel(16), channel(8), channel(0));
}

struct Face {
    int32_t entity;
    int count;
    Vector corners[Renderer::MAX_CORNERS]; // camera space, in front of the near plane
    float depth;
    COLORREF colour;
};

struct Point2 {
    float x, y;
};

Vector lerp(const Vector& a, const Vector& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}
Point2 lerp(const Point2& a, const Point2& b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// Keeps the part of a polygon on the inner side of one line or plane:
// inside(p) >= 0 is kept, and edges crossing it are cut where it is 0.
template <typename P, typename Inside> int clip(const P* in, int count, P* out, Inside inside) {
    int kept = 0;
    for (int i = 0; i < count; ++i) {
        const P& a = in[i];
        const P& b = in[(i + 1) % count];
        float da = inside(a), db = inside(b);
        if (da >= 0) out[kept++] = a;
        if ((da >= 0) != (db >= 0)) {
            float t = da / (da - db);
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

void boxFaces(const Entity& e, const Camera& from, const View& view, std::vector<Face>& faces) {
    float half[3] = {e.size[0] / 2, e.size[1] / 2, e.size[2] / 2};
    Vector centre = {static_cast<float>(e.position[0]), static_cast<float>(e.position[1]),
                     static_cast<float>(e.position[2])};
    Vector eye = from.eye;
    // Left out whole when every corner lies beyond the same side of the view.
    unsigned common = ~0u;
    // Or when, all in front of the eye, the corners fall into one column or
    // one row of pixels: every face would then enclose no pixel (faces are
    // drawn at their corners' whole pixels, and a polygon's fill leaves out
    // its right and bottom edges), so it would draw nothing and never be hit.
    bool inFront = true;
    LONG columns[2] = {LONG_MAX, LONG_MIN}, rows[2] = {LONG_MAX, LONG_MIN};
    for (int corner = 0; corner < 8; ++corner) {
        Vector p = {centre.x + (corner & 1 ? half[0] : -half[0]),
                    centre.y + (corner & 2 ? half[1] : -half[1]),
                    centre.z + (corner & 4 ? half[2] : -half[2])};
        Vector c = toCamera(p, from);
        if (!finite(c)) return;
        common &= view.outside(c);
        if (c.z < NEAR_PLANE) {
            inFront = false;
            continue;
        }
        float x = view.centreX + view.focal * c.x / c.z, y = view.centreY - view.focal * c.y / c.z;
        // Far beyond the window a pixel number would not fit: such a box is drawn as usual.
        if (std::fabs(x) > 1e6f || std::fabs(y) > 1e6f) {
            inFront = false;
            continue;
        }
        LONG column = static_cast<LONG>(x), row = static_cast<LONG>(y);
        columns[0] = std::min(columns[0], column);
        columns[1] = std::max(columns[1], column);
        rows[0] = std::min(rows[0], row);
        rows[1] = std::max(rows[1], row);
    }
    if (common) return;
    if (inFront && (columns[0] == columns[1] || rows[0] == rows[1])) return;

    static const Vector normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const Vector light = {0.32f, 0.84f, -0.43f};
    for (const Vector& n : normals) {
        Vector faceCentre = {centre.x + n.x * half[0], centre.y + n.y * half[1], centre.z + n.z * half[2]};
        if (dot(n, eye - faceCentre) <= 0) continue; // faces away
        // Two axes spanning the face.
        Vector u = n.x != 0 ? Vector{0, half[1], 0} : Vector{half[0], 0, 0};
        Vector v = n.z != 0 ? Vector{0, half[1], 0} : Vector{0, 0, half[2]};
        if (n.y != 0) v = Vector{0, 0, half[2]};
        const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        Vector corners[4];
        for (int i = 0; i < 4; ++i) {
            Vector corner = {faceCentre.x + signs[i][0] * u.x + signs[i][1] * v.x,
                             faceCentre.y + signs[i][0] * u.y + signs[i][1] * v.y,
                             faceCentre.z + signs[i][0] * u.z + signs[i][1] * v.z};
            corners[i] = toCamera(corner, from);
        }
        // What lies behind the near plane is cut away, not the whole face.
        Face face;
        face.entity = e.id;
        face.count = clip(corners, 4, face.corners, [](const Vector& p) { return p.z - NEAR_PLANE; });
        if (face.count < 3) continue;
        float depth = 0;
        for (int i = 0; i < face.count; ++i)
            depth += face.corners[i].z;
        face.depth = depth / face.count;
        face.colour = shade(e.colour, 0.45f + 0.55f * std::max(0.0f, dot(n, light)));
        faces.push_back(face);
    }
}

} // namespace

void Renderer::draw(HWND window, const World& world, const Viewpoint& from) {
    RECT area;
    GetClientRect(window, &area);
    int width = std::max(1L, area.right), height = std::max(1L, area.bottom);

    // A 60-degree horizontal field of view.
    float focal = (width / 2.0f) / std::tan(30 * DEGREES);
    View view = {width / 2.0f / focal, height / 2.0f / focal, focal, width / 2.0f, height / 2.0f};
    Camera camera(from);
    std::vector<Face> faces;
    for (const Entity& e : world.entities)
        if (e.shown) boxFaces(e, camera, view, faces);
    // Far to near; the faces stay where they are and only their order is sorted.
    std::vector<std::pair<float, uint32_t>> order(faces.size());
    for (size_t i = 0; i < faces.size(); ++i)
        order[i] = {faces[i].depth, static_cast<uint32_t>(i)};
    std::sort(order.begin(), order.end(),
              [](const std::pair<float, uint32_t>& a, const std::pair<float, uint32_t>& b) {
                  return a.first > b.first || (a.first == b.first && a.second < b.second);
              });

    HDC target = GetDC(window);
    HDC canvas = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, width, height);
    HGDIOBJ oldBitmap = SelectObject(canvas, bitmap);
    HBRUSH background = CreateSolidBrush(shade(world.background, 1));
    RECT all = {0, 0, width, height};
    FillRect(canvas, &all, background);
    DeleteObject(background);

    HGDIOBJ oldPen = SelectObject(canvas, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(canvas, GetStockObject(DC_BRUSH));
    // Faces are cut to a band just outside the bitmap, so that no corner
    // handed to GDI lies far away.
    const float left = -2, top = -2, right = width + 2.0f, bottom = height + 2.0f;
    drawn.clear();
    for (const auto& place : order) {
        const Face& face = faces[place.second];
        Point2 screen[MAX_CORNERS], cut[MAX_CORNERS];
        for (int i = 0; i < face.count; ++i)
            screen[i] = {width / 2.0f + focal * face.corners[i].x / face.corners[i].z,
                         height / 2.0f - focal * face.corners[i].y / face.corners[i].z};
        int count = clip(screen, face.count, cut, [&](const Point2& p) { return p.x - left; });
        count = clip(cut, count, screen, [&](const Point2& p) { return right - p.x; });
        count = clip(screen, count, cut, [&](const Point2& p) { return p.y - top; });
        count = clip(cut, count, screen, [&](const Point2& p) { return bottom - p.y; });
        if (count < 3) continue;
        DrawnFace projected;
        projected.entity = face.entity;
        projected.count = count;
        LONG lowX = LONG_MAX, highX = LONG_MIN, lowY = LONG_MAX, highY = LONG_MIN;
        for (int i = 0; i < count; ++i) {
            projected.corners[i] = {static_cast<LONG>(screen[i].x), static_cast<LONG>(screen[i].y)};
            lowX = std::min(lowX, projected.corners[i].x);
            highX = std::max(highX, projected.corners[i].x);
            lowY = std::min(lowY, projected.corners[i].y);
            highY = std::max(highY, projected.corners[i].y);
        }
        // A face whose corners share one column or one row encloses no
        // pixel (a polygon's fill leaves out its right and bottom edges): it
        // would draw nothing and could never be hit, so GDI is not asked.
        if (lowX == highX || lowY == highY) continue;
        SetDCBrushColor(canvas, face.colour);
        Polygon(canvas, projected.corners, count);
        drawn.push_back(projected);
    }
    SelectObject(canvas, oldBrush);
    SelectObject(canvas, oldPen);

    BitBlt(target, 0, 0, width, height, canvas, 0, 0, SRCCOPY);
    SelectObject(canvas, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(canvas);
    ReleaseDC(window, target);
}

int32_t Renderer::entityAt(POINT point) const {
    for (auto face = drawn.rbegin(); face != drawn.rend(); ++face) {
        HRGN region = CreatePolygonRgn(face->corners, face->count, WINDING);
        bool inside = region && PtInRegion(region, point.x, point.y);
        if (region) DeleteObject(region);
        if (inside) return face->entity;
    }
    return 0;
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
