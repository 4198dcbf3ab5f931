// The plug-in's requests to the viewer's window, answered from the model,
// and the one way the viewer sends on its own.
#include <cmath>
#include <cstring>

#include "Viewer.h"
#include "viewer/Atoms.h"
#include "viewer/Encoding.h"
#include "viewer/Records.h"

std::string Viewer::atomText(ATOM atom) const {
    char text[ATOM_NAME_SIZE];
    readAtomName(atom, text);
    return text;
}

PropertyName Viewer::propertyName(WPARAM pair) const {
    return PropertyName(atomText(atomOf(static_cast<DWORD>(pair))),
                        atomText(atomOf(static_cast<DWORD>(pair >> 16))));
}

// Everything the viewer sends on its own, once running, gives up after a
// while: a plug-in busy ending the viewer handles no message meanwhile, and
// the viewer must still see its WM_CLOSE.
LRESULT Viewer::ask(UINT message, WPARAM wParam, LPARAM lParam, LRESULT failed) {
    // Once asked to close, the viewer asks nothing more.
    MSG waiting;
    if (PeekMessageA(&waiting, nullptr, WM_CLOSE, WM_CLOSE, PM_NOREMOVE)) return failed;
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(plugin, message, wParam, lParam, SMTO_NORMAL, 200, &result)) return failed;
    return static_cast<LRESULT>(result);
}

int32_t Viewer::pluginAnswer(int selector) {
    if (!versionsAsked) {
        versionsAsked = true;
        for (int asked = 0; asked < 6; ++asked)
            versions[asked] = static_cast<int32_t>(ask(PWM_QUERY, 0, asked, 0));
    }
    return versions[selector];
}

void Viewer::sendStatus(const std::string& text) {
    // The atom stays the viewer's: deleted once the plug-in has read it.
    RequestAtoms atoms(text.c_str());
    ask(PWM_STATUS, atoms[0], 0, 0);
}

LRESULT Viewer::createEntity(ATOM name) {
    Entity e;
    e.id = world.freshEntityId();
    e.name = atomText(name);
    e.position[2] = 5;
    e.colour = 0xC0C0C0;
    // No id left, or the world is full: no entity, and 0 for an answer.
    if (!e.id || !world.add(e)) return 0;
    PostMessageA(view, VIEWER_ENTITY_CREATED, e.id, 0);
    return e.id;
}

LRESULT Viewer::copyData(const COPYDATASTRUCT* data) {
    EntityPositionRecord position;
    ViewpointPositionRecord place;
    MovementValuesRecord movement;
    if (data && data->dwData == CD_ENTITY_POSITION && readRecord(data, position)) {
        Entity* e = world.entity(position.entity);
        const int32_t at[3] = {position.second, position.third, position.fourth};
        const float size[3] = {position.fifth, position.sixth, position.seventh};
        bool fits = true;
        for (int i = 0; i < 3; ++i)
            fits = fits && coordinateFits(at[i]) && sizeFits(size[i]);
        // A place or size past the world's limits is not taken.
        if (e && fits) {
            memcpy(e->position, at, sizeof at);
            memcpy(e->size, size, sizeof size);
            repaint();
        }
        return 1;
    }
    if (data && data->dwData == CD_VIEWPOINT_POSITION && readRecord(data, place)) {
        placeViewpoint(place);
        return 1;
    }
    if (data && data->dwData == CD_MOVEMENT_VALUES && readRecord(data, movement)) {
        moveBy(movement);
        return 1;
    }
    return 0;
}

LRESULT Viewer::request(UINT message, WPARAM wParam, LPARAM lParam, bool& handled) {
    handled = true;
    int16_t shortW = static_cast<int16_t>(wParam & 0xFFFF), shortL = static_cast<int16_t>(lParam & 0xFFFF);
    int32_t intL = static_cast<int32_t>(lParam);
    switch (message) {
    case VWM_PAINT:
        repaint();
        return 0;
    case VWM_RESIZE:
        followPluginWindow();
        repaint();
        return 0;
    case VWM_WORLD_URL:
    case VWM_BASE_URL: {
        ATOM atom = atomOf(static_cast<DWORD>(lParam));
        std::string url = atomText(atom);
        if (atom) GlobalDeleteAtom(atom); // the notice's atom is the viewer's to delete
        world.strings[PropertyName("world", message == VWM_WORLD_URL ? "url" : "base")] = url;
        if (message == VWM_BASE_URL) baseUrl = url;
        return 0;
    }
    case VWM_FETCH_DONE:
        fetchDone(atomOf(static_cast<DWORD>(wParam)), intL, false);
        return 0;
    case VWM_FETCH_FAILED:
        fetchDone(0, intL, true);
        return 0;
    case VWM_SET_TRIGGER:
        world.triggers[atomText(atomOf(static_cast<DWORD>(lParam)))] = shortW;
        return 0;
    case VWM_GET_TRIGGER:
        return static_cast<uint16_t>(world.triggers[atomText(atomOf(static_cast<DWORD>(lParam)))]);
    case VWM_SET_COUNTER:
        world.counters[shortW] = intL;
        return 0;
    case VWM_MOD_COUNTER:
        // Wraps as a 32-bit value, never overflowing a signed one.
        world.counters[shortW] =
            static_cast<int32_t>(static_cast<uint32_t>(world.counters[shortW]) + static_cast<uint32_t>(intL));
        return 0;
    case VWM_GET_COUNTER:
        return world.counters[shortW];
    case VWM_SET_MARKER:
        world.markers[shortW] = shortL;
        return 0;
    case VWM_MOD_MARKER:
        world.markers[shortW] = static_cast<int16_t>(world.markers[shortW] + shortL);
        return 0;
    case VWM_GET_MARKER:
        return static_cast<uint16_t>(world.markers[shortW]);
    case VWM_SET_VIEWPOINT:
        if (Viewpoint* v = world.viewpoint(shortW)) {
            viewpointId = v->id;
            free = *v;
            viewpointMoved();
        }
        return 0;
    case VWM_ENABLE_ON_ACTIVATE_ENTITY:
        activateEvents = shortL;
        return 0;
    case VWM_ENABLE_ON_VIEWPOINT_MOVE:
        viewpointEvents = (wParam & 0xFF) != 0;
        return 0;
    case VWM_ENABLE_GET_MOVEMENT_VALUES:
        movementValues = (wParam & 0xFF) != 0;
        if (movementValues)
            SetTimer(control, MOVEMENT_TIMER, 100, nullptr);
        else
            KillTimer(control, MOVEMENT_TIMER);
        return 0;
    case VWM_ENABLE_MOUSE:
        mouseEvents = (wParam & 0xFF) != 0;
        return 0;
    case VWM_CREATE_ENTITY:
        return createEntity(atomOf(static_cast<DWORD>(wParam)));
    case VWM_DELETE_ENTITY:
        world.remove(intL);
        repaint();
        return 0;
    case VWM_SET_ENTITY_SHOW_STATE:
        if (Entity* e = world.entity(intL)) e->shown = (wParam & 0xFF) != 0;
        repaint();
        return 0;
    case VWM_GET_ENTITY_SHOW_STATE: {
        Entity* e = world.entity(intL);
        return e && e->shown ? 1 : 0;
    }
    case VWM_GET_ENTITY_POSITION: {
        // Answered with a record sent back before this request returns.
        EntityPositionReplyRecord reply = {};
        reply.values[0] = intL;
        if (Entity* e = world.entity(intL)) {
            for (int i = 0; i < 3; ++i) {
                reply.values[1 + i] = e->position[i];
                memcpy(&reply.values[4 + i], &e->size[i], 4);
            }
        }
        sendRecord(plugin, view, CD_ENTITY_POSITION_REPLY, &reply, sizeof reply);
        return 0;
    }
    case VWM_SET_ENTITY_NAME:
        if (Entity* e = world.entity(static_cast<int32_t>(wParam)))
            e->name = atomText(atomOf(static_cast<DWORD>(lParam)));
        return 0;
    case VWM_DO_ENTITY_GESTURE:
        if (Entity* e = world.entity(static_cast<int32_t>(wParam))) e->gesture = intL;
        return 0;
    case VWM_GET_LONG_PROPERTY: {
        PropertyName name = propertyName(wParam);
        if (name.first == "viewpoint" && name.second.size() == 1 && name.second[0] >= 'x' &&
            name.second[0] <= 'z')
            return static_cast<LRESULT>(std::lround(free.position[name.second[0] - 'x']));
        if (name.first == "plugin" && name.second.size() == 1 && name.second[0] >= '0' &&
            name.second[0] <= '5')
            return pluginAnswer(name.second[0] - '0');
        return world.longs[name];
    }
    case VWM_SET_LONG_PROPERTY:
        world.longs[propertyName(wParam)] = intL;
        return 0;
    case VWM_GET_FLOAT_PROPERTY:
        return floatParam(world.floats[propertyName(wParam)]);
    case VWM_SET_FLOAT_PROPERTY:
        world.floats[propertyName(wParam)] = floatResult(lParam);
        return 0;
    case VWM_GET_STRING_PROPERTY:
        // An atom the viewer adds; the plug-in deletes it.
        return GlobalAddAtomA(world.strings[propertyName(wParam)].c_str());
    case VWM_SET_STRING_PROPERTY:
        world.strings[propertyName(wParam)] = atomText(atomOf(static_cast<DWORD>(lParam)));
        return 0;
    case VWM_GET_BOOL_PROPERTY:
        return world.bools[propertyName(wParam)] ? 1 : 0;
    case VWM_SET_BOOL_PROPERTY:
        world.bools[propertyName(wParam)] = (lParam & 0xFF) != 0;
        return 0;
    default:
        handled = false;
        return 0;
    }
}
