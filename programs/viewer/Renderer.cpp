#include "Renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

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

// Camera space: the viewpoint at the origin looking along +z, y up.
Vector toCamera(Vector p, const Viewpoint& from) {
    Vector d = p - Vector{from.position[0], from.position[1], from.position[2]};
    float yaw = from.yaw * DEGREES, pitch = from.pitch * DEGREES;
    float x = d.x * std::cos(yaw) - d.z * std::sin(yaw);
    float z = d.x * std::sin(yaw) + d.z * std::cos(yaw);
    // A positive pitch looks down: points ahead at eye level rise on screen.
    float y = d.y * std::cos(pitch) + z * std::sin(pitch);
    z = -d.y * std::sin(pitch) + z * std::cos(pitch);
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
    Vector corners[4]; // camera space
    float depth;
    COLORREF colour;
};

void boxFaces(const Entity& e, const Viewpoint& from, std::vector<Face>& faces) {
    float half[3] = {e.size[0] / 2, e.size[1] / 2, e.size[2] / 2};
    Vector centre = {static_cast<float>(e.position[0]), static_cast<float>(e.position[1]),
                     static_cast<float>(e.position[2])};
    Vector eye = {from.position[0], from.position[1], from.position[2]};
    static const Vector normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const Vector light = {0.32f, 0.84f, -0.43f};
    for (const Vector& n : normals) {
        Vector faceCentre = {centre.x + n.x * half[0], centre.y + n.y * half[1], centre.z + n.z * half[2]};
        if (dot(n, eye - faceCentre) <= 0) continue; // faces away
        // Two axes spanning the face.
        Vector u = n.x != 0 ? Vector{0, half[1], 0} : Vector{half[0], 0, 0};
        Vector v = n.z != 0 ? Vector{0, half[1], 0} : Vector{0, 0, half[2]};
        if (n.y != 0) v = Vector{0, 0, half[2]};
        Face face;
        face.entity = e.id;
        const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        float depth = 0;
        bool visible = true;
        for (int i = 0; i < 4; ++i) {
            Vector corner = {faceCentre.x + signs[i][0] * u.x + signs[i][1] * v.x,
                             faceCentre.y + signs[i][0] * u.y + signs[i][1] * v.y,
                             faceCentre.z + signs[i][0] * u.z + signs[i][1] * v.z};
            face.corners[i] = toCamera(corner, from);
            if (face.corners[i].z < NEAR_PLANE) visible = false;
            depth += face.corners[i].z;
        }
        if (!visible) continue;
        face.depth = depth / 4;
        face.colour = shade(e.colour, 0.45f + 0.55f * std::max(0.0f, dot(n, light)));
        faces.push_back(face);
    }
}

} // namespace

void Renderer::draw(HWND window, const World& world, const Viewpoint& from) {
    RECT area;
    GetClientRect(window, &area);
    int width = std::max(1L, area.right), height = std::max(1L, area.bottom);

    std::vector<Face> faces;
    for (const Entity& e : world.entities)
        if (e.shown) boxFaces(e, from, faces);
    std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.depth > b.depth; });

    HDC target = GetDC(window);
    HDC canvas = CreateCompatibleDC(target);
    HBITMAP bitmap = CreateCompatibleBitmap(target, width, height);
    HGDIOBJ oldBitmap = SelectObject(canvas, bitmap);
    HBRUSH background = CreateSolidBrush(shade(world.background, 1));
    RECT all = {0, 0, width, height};
    FillRect(canvas, &all, background);
    DeleteObject(background);

    // A 60-degree horizontal field of view.
    float focal = (width / 2.0f) / std::tan(30 * DEGREES);
    HGDIOBJ oldPen = SelectObject(canvas, GetStockObject(NULL_PEN));
    drawn.clear();
    for (const Face& face : faces) {
        DrawnFace projected;
        projected.entity = face.entity;
        for (int i = 0; i < 4; ++i) {
            projected.corners[i].x =
                static_cast<LONG>(width / 2.0f + focal * face.corners[i].x / face.corners[i].z);
            projected.corners[i].y =
                static_cast<LONG>(height / 2.0f - focal * face.corners[i].y / face.corners[i].z);
        }
        HBRUSH brush = CreateSolidBrush(face.colour);
        HGDIOBJ oldBrush = SelectObject(canvas, brush);
        Polygon(canvas, projected.corners, 4);
        SelectObject(canvas, oldBrush);
        DeleteObject(brush);
        drawn.push_back(projected);
    }
    SelectObject(canvas, oldPen);

    BitBlt(target, 0, 0, width, height, canvas, 0, 0, SRCCOPY);
    SelectObject(canvas, oldBitmap);
    DeleteObject(bitmap);
    DeleteDC(canvas);
    ReleaseDC(window, target);
}

int32_t Renderer::entityAt(POINT point) const {
    for (auto face = drawn.rbegin(); face != drawn.rend(); ++face) {
        HRGN region = CreatePolygonRgn(face->corners, 4, WINDING);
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
