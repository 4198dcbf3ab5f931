// Mouse and movement: hovering and clicking entities, and moving the
// viewpoint by the plug-in's movement values and positions.
#include <cmath>

#include "Viewer.h"

namespace {

// Keeps an angle within one turn either way, however far it was turned.
float wrapAngle(float degrees) {
    return std::fmod(degrees, 360.0f);
}

// Keeps a coordinate of the viewpoint within the world's limits.
float clampCoordinate(float value) {
    if (!std::isfinite(value)) return 0;
    const float limit = static_cast<float>(WORLD_MAX_COORDINATE);
    return value > limit ? limit : value < -limit ? -limit : value;
}

} // namespace

void Viewer::mouseMove(POINT point) {
    if (mouseEvents && !mouseInside) {
        mouseInside = true;
        TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, view, 0};
        TrackMouseEvent(&track);
        ask(PWM_MOUSE_ENTER, 0, 0, 0);
    }
    int32_t over = renderer.entityAt(point);
    if (over == hovered) return;
    hovered = over;
    const Entity* e = world.entity(over);
    sendStatus(e ? (e->linkUrl().empty() ? e->name : e->linkUrl()) : "");
}

void Viewer::mouseLeave() {
    mouseInside = false;
    if (mouseEvents) ask(PWM_MOUSE_LEAVE, 0, 0, 0);
}

// A click sends up to four messages; the page's script, running inside the
// first, may delete or add entities. Each step therefore finds the clicked
// entity again by its id, which no later entity is given, and stops when
// it is gone.
void Viewer::click(POINT point) {
    const int32_t id = renderer.entityAt(point);
    if (!world.entity(id)) return;
    if (activateEvents) ask(PWM_ENTITY_ACTIVATED, activateEvents, id, 0);
    const Entity* e = world.entity(id);
    if (!e) return;
    if (e->hasEvent) {
        const int32_t a = e->event[0], b = e->event[1];
        ask(PWM_KCL_EVENT, a, b, 0);
        if (!(e = world.entity(id))) return;
    }
    if (e->linkUrl().empty()) return;
    std::string record = e->linkUrl() + '\0' + e->linkTarget() + '\0';
    COPYDATASTRUCT link = {CD_LINK_URL, static_cast<DWORD>(record.size()), &record[0]};
    ask(WM_COPYDATA, reinterpret_cast<WPARAM>(view), reinterpret_cast<LPARAM>(&link), 0);
    if (world.entity(id)) ask(PWM_GET_URL, 0, 0, 0);
}

void Viewer::moveBy(const MovementValuesRecord& r) {
    // Forward, right, up in tenths of a unit; yaw and pitch in tenths of a degree.
    bool moved = false;
    for (int16_t v : r.values)
        moved = moved || v != 0;
    if (!moved) return;
    float yaw = free.yaw * 3.14159265f / 180.0f;
    free.position[0] = clampCoordinate(free.position[0] +
                                       (r.values[0] * std::sin(yaw) + r.values[1] * std::cos(yaw)) / 10.0f);
    free.position[2] = clampCoordinate(free.position[2] +
                                       (r.values[0] * std::cos(yaw) - r.values[1] * std::sin(yaw)) / 10.0f);
    free.position[1] = clampCoordinate(free.position[1] + r.values[2] / 10.0f);
    free.yaw = wrapAngle(free.yaw + r.values[3] / 10.0f);
    free.pitch = wrapAngle(free.pitch + r.values[4] / 10.0f);
    viewpointMoved();
}

void Viewer::placeViewpoint(const ViewpointPositionRecord& r) {
    // Angles that are no numbers are not taken; everything else is brought
    // within the world's limits.
    if (!std::isfinite(r.fourth) || !std::isfinite(r.fifth)) return;
    free.position[0] = clampCoordinate(static_cast<float>(r.first));
    free.position[1] = clampCoordinate(static_cast<float>(r.second));
    free.position[2] = clampCoordinate(static_cast<float>(r.third));
    free.yaw = wrapAngle(r.fourth);
    free.pitch = wrapAngle(r.fifth);
    viewpointMoved();
}

void Viewer::viewpointMoved() {
    repaint();
    if (!viewpointEvents) return;
    ViewpointMovedRecord record = {viewpointId,
                                   static_cast<int32_t>(std::lround(free.position[0])),
                                   static_cast<int32_t>(std::lround(free.position[2])),
                                   free.position[1],
                                   free.yaw,
                                   free.pitch};
    COPYDATASTRUCT moved = {CD_VIEWPOINT_MOVED, sizeof record, &record};
    ask(WM_COPYDATA, reinterpret_cast<WPARAM>(view), reinterpret_cast<LPARAM>(&moved), 0);
}
