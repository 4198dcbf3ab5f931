// The reference viewer: shows a world over the plug-in window and answers
// the plug-in's requests from its model of the world. Started by the plug-in
// as TAVOLIN.EXE /plugin:<window> /BackgroundPalette /idle <world file>.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Renderer.h"
#include "World.h"
#include "common/ViewerControl.h"
#include "viewer/Encoding.h"
#include "viewer/Records.h"
#include "viewer/protocol.h"

namespace {

const char* const VIEW_CLASS = "TavolinViewerView";
const UINT_PTR WATCH_TIMER = 1;    // is the plug-in window still there?
const UINT_PTR MOVEMENT_TIMER = 2; // asks for movement values while enabled
const UINT_PTR READ_TIMER = 3;     // pulls the streamed reads
const UINT VIEWER_ENTITY_CREATED = WM_APP + 1;
const UINT VIEWER_START_DOWNLOADS = WM_APP + 2;

struct Fetch {
    std::string url;
    int32_t requestId = 0;
    int32_t fetchId = 0;
};

struct Read {
    std::string url;
    int32_t readId = 0;
    std::string bytes;
    bool done = false;
};

class Viewer {
  public:
    bool start(const char* commandLine, HINSTANCE instance);
    LRESULT viewMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT controlMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  private:
    std::string atomText(ATOM atom) const;
    PropertyName propertyName(WPARAM pair) const;
    LRESULT request(UINT message, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT copyData(const COPYDATASTRUCT* data);
    LRESULT ask(UINT message, WPARAM wParam, LPARAM lParam, LRESULT failed);
    void fitToPluginWindow();
    void startDownloads();
    void repaint();
    void viewpointMoved();
    void mouseMove(POINT point);
    void click(POINT point);
    void pullReads();
    void fetchDone(ATOM pathAtom, int32_t requestId, bool failed);
    void sendStatus(const std::string& text);
    Viewpoint& current();

    HWND plugin = nullptr, view = nullptr, control = nullptr;
    World world;
    Renderer renderer;
    int32_t viewpointId = 1;
    Viewpoint free; // the viewpoint as movement and positions leave it
    bool mouseEvents = false, mouseInside = false, viewpointEvents = false, movementValues = false;
    int16_t activateEvents = 0;
    int32_t hovered = 0;
    std::vector<Fetch> fetches;
    std::vector<Read> reads;
    int32_t versions[6] = {};
    std::string snapshot;
};

Viewer viewer;

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return viewer.viewMessage(window, message, wParam, lParam);
}

LRESULT CALLBACK controlProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return viewer.controlMessage(window, message, wParam, lParam);
}

bool readFile(const std::string& path, std::string& bytes) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) return false;
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;)
        bytes.append(buffer, got);
    fclose(file);
    return true;
}

std::string environment(const char* name) {
    char value[MAX_PATH] = {};
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return length && length < sizeof value ? value : "";
}

} // namespace

Viewpoint& Viewer::current() {
    return free;
}

std::string Viewer::atomText(ATOM atom) const {
    char text[ATOM_NAME_SIZE] = {};
    if (atom) GlobalGetAtomNameA(atom, text, sizeof text);
    return text;
}

PropertyName Viewer::propertyName(WPARAM pair) const {
    return PropertyName(atomText(static_cast<ATOM>(pair & 0xFFFF)), atomText(static_cast<ATOM>(pair >> 16)));
}

bool Viewer::start(const char* commandLine, HINSTANCE instance) {
    const char* pluginArgument = strstr(commandLine, "/plugin:");
    const char* idle = strstr(commandLine, "/idle ");
    if (!pluginArgument || !idle) return false;
    plugin = reinterpret_cast<HWND>(static_cast<INT_PTR>(strtol(pluginArgument + 8, nullptr, 10)));
    std::string path = idle + 6; // runs to the end of the line, spaces and all
    snapshot = environment("TAVOLIN_VIEWER_SNAPSHOT");

    std::string bytes, error;
    if (!IsWindow(plugin)) return false;
    if (!readFile(path, bytes) || !parseWorld(bytes, world, error)) {
        // A world that cannot be read is reported as a failed start.
        SendMessageA(plugin, PWM_VIEWER_READY, 0, 0);
        return false;
    }
    free = world.viewpoints.front();
    viewpointId = free.id;

    WNDCLASSA viewClass = {};
    viewClass.lpfnWndProc = viewProcedure;
    viewClass.hInstance = instance;
    viewClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    viewClass.lpszClassName = VIEW_CLASS;
    RegisterClassA(&viewClass);
    WNDCLASSA controlClass = {};
    controlClass.lpfnWndProc = controlProcedure;
    controlClass.hInstance = instance;
    controlClass.lpszClassName = VIEWER_CONTROL_CLASS;
    RegisterClassA(&controlClass);

    char title[128];
    viewerControlTitle(plugin, title, sizeof title);
    control = CreateWindowExA(0, VIEWER_CONTROL_CLASS, title, WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                              instance, nullptr);
    // A borderless window of its own laid over the plug-in window's client
    // area: it draws and is read back in this process, whatever process
    // owns the plug-in window.
    view = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, VIEW_CLASS, "TAVOLIN", WS_POPUP, 0, 0, 1, 1,
                           nullptr, nullptr, instance, nullptr);
    fitToPluginWindow();
    ShowWindow(view, SW_SHOWNOACTIVATE);
    if (!view) {
        SendMessageA(plugin, PWM_VIEWER_READY, 0, 0);
        return false;
    }
    for (int selector = 0; selector < 6; ++selector)
        versions[selector] = static_cast<int32_t>(SendMessageA(plugin, PWM_QUERY, 0, selector));
    SendMessageA(plugin, PWM_VIEWER_READY, reinterpret_cast<WPARAM>(view), 0);
    SetTimer(control, WATCH_TIMER, 500, nullptr);

    // Further files and streamed data are asked for from the message loop,
    // like every other request of the viewer's own.
    PostMessageA(view, VIEWER_START_DOWNLOADS, 0, 0);
    return true;
}

void Viewer::startDownloads() {
    sendStatus("Tavolin viewer: " + std::to_string(world.entities.size()) + " entities");
    int32_t requestId = 0;
    for (const std::string& url : world.fetches) {
        Fetch fetch;
        fetch.url = url;
        fetch.requestId = ++requestId;
        ATOM atom = GlobalAddAtomA(url.c_str());
        fetch.fetchId = static_cast<int32_t>(ask(PWM_FETCH_FILE, atom, fetch.requestId, 0));
        GlobalDeleteAtom(atom);
        fetches.push_back(fetch);
    }
    for (const std::string& url : world.reads) {
        Read read;
        read.url = url;
        ATOM atom = GlobalAddAtomA(url.c_str()), unused = GlobalAddAtomA("binary");
        read.readId = static_cast<int32_t>(ask(PWM_URL_READ_OPEN, atom, unused, 0));
        GlobalDeleteAtom(atom);
        GlobalDeleteAtom(unused);
        reads.push_back(read);
    }
    if (!reads.empty()) SetTimer(control, READ_TIMER, 50, nullptr);
}

void Viewer::fitToPluginWindow() {
    RECT area;
    if (!GetClientRect(plugin, &area)) return;
    POINT origin = {0, 0};
    ClientToScreen(plugin, &origin);
    SetWindowPos(view, HWND_TOP, origin.x, origin.y, area.right, area.bottom, SWP_NOACTIVATE);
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

void Viewer::repaint() {
    renderer.draw(view, world, current());
    if (!snapshot.empty()) saveWindowBitmap(view, snapshot.c_str());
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

void Viewer::sendStatus(const std::string& text) {
    // The atom stays the viewer's: deleted once the plug-in has read it.
    ATOM atom = GlobalAddAtomA(text.c_str());
    ask(PWM_STATUS, atom, 0, 0);
    if (atom) GlobalDeleteAtom(atom);
}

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
    sendStatus(e ? (e->linkUrl.empty() ? e->name : e->linkUrl) : "");
}

void Viewer::click(POINT point) {
    Entity* e = world.entity(renderer.entityAt(point));
    if (!e) return;
    if (activateEvents) ask(PWM_ENTITY_ACTIVATED, activateEvents, e->id, 0);
    if (e->hasEvent) ask(PWM_KCL_EVENT, e->event[0], e->event[1], 0);
    if (!e->linkUrl.empty()) {
        std::string record = e->linkUrl + '\0' + e->linkTarget + '\0';
        COPYDATASTRUCT link = {CD_LINK_URL, static_cast<DWORD>(record.size()), &record[0]};
        ask(WM_COPYDATA, reinterpret_cast<WPARAM>(view), reinterpret_cast<LPARAM>(&link), 0);
        ask(PWM_GET_URL, 0, 0, 0);
    }
}

void Viewer::pullReads() {
    bool pending = false;
    for (Read& read : reads) {
        if (read.done) continue;
        // The first byte one at a time, then blocks through the shared section.
        if (read.bytes.empty()) {
            LRESULT first = ask(PWM_URL_READ_BYTE, 0, read.readId, -2);
            if (first >= 0) read.bytes += static_cast<char>(first);
            if (first == -1) read.done = true;
        }
        const DWORD blockSize = 4096;
        char name[32];
        snprintf(name, sizeof name, "URLRead:%lx", static_cast<unsigned long>(read.readId));
        HANDLE section =
            CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, blockSize, name);
        void* view = section ? MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, blockSize) : nullptr;
        while (view && !read.done) {
            char numbers[64];
            snprintf(numbers, sizeof numbers, "1 %lu %ld", static_cast<unsigned long>(blockSize),
                     static_cast<long>(read.readId));
            ATOM atom = GlobalAddAtomA(numbers);
            LRESULT copied = ask(PWM_URL_READ_BLOCK, 0, atom, -1);
            GlobalDeleteAtom(atom);
            if (copied > 0) read.bytes.append(static_cast<char*>(view), static_cast<size_t>(copied));
            if (copied == 0) read.done = true;
            if (copied < 0) break; // nothing new yet
        }
        if (view) UnmapViewOfFile(view);
        if (section) CloseHandle(section);
        if (read.done) {
            ask(PWM_URL_READ_CLOSE, 0, read.readId, 0);
            std::string id = std::to_string(read.readId);
            world.longs[PropertyName("read", id)] = static_cast<int32_t>(read.bytes.size());
            world.strings[PropertyName("read", id)] = read.bytes.substr(0, 200);
        } else {
            pending = true;
        }
    }
    if (!pending) KillTimer(control, READ_TIMER);
}

void Viewer::fetchDone(ATOM pathAtom, int32_t requestId, bool failed) {
    std::string path = atomText(pathAtom);
    if (pathAtom) GlobalDeleteAtom(pathAtom); // the notice's atom is the viewer's to delete
    for (Fetch& fetch : fetches) {
        if (fetch.requestId != requestId) continue;
        std::string bytes;
        std::string key = std::to_string(requestId);
        if (failed || !readFile(path, bytes)) {
            world.strings[PropertyName("fetch", key)] = "failed";
        } else {
            world.strings[PropertyName("fetch", key)] = bytes.substr(0, bytes.find('\n')).substr(0, 200);
            world.longs[PropertyName("fetch", key)] = static_cast<int32_t>(bytes.size());
        }
        // Done with the file: the plug-in may delete it.
        ask(PWM_CANCEL_FETCH, 0, fetch.fetchId, 0);
    }
}

LRESULT Viewer::copyData(const COPYDATASTRUCT* data) {
    if (!data || !data->lpData) return 0;
    if (data->dwData == CD_ENTITY_POSITION && data->cbData >= sizeof(EntityPositionRecord)) {
        const EntityPositionRecord* r = static_cast<const EntityPositionRecord*>(data->lpData);
        if (Entity* e = world.entity(r->entity)) {
            e->position[0] = r->second;
            e->position[1] = r->third;
            e->position[2] = r->fourth;
            e->size[0] = r->fifth;
            e->size[1] = r->sixth;
            e->size[2] = r->seventh;
            repaint();
        }
        return 1;
    }
    if (data->dwData == CD_VIEWPOINT_POSITION && data->cbData >= sizeof(ViewpointPositionRecord)) {
        const ViewpointPositionRecord* r = static_cast<const ViewpointPositionRecord*>(data->lpData);
        free.position[0] = static_cast<float>(r->first);
        free.position[1] = static_cast<float>(r->second);
        free.position[2] = static_cast<float>(r->third);
        free.yaw = r->fourth;
        free.pitch = r->fifth;
        viewpointMoved();
        return 1;
    }
    if (data->dwData == CD_MOVEMENT_VALUES && data->cbData >= sizeof(MovementValuesRecord)) {
        const MovementValuesRecord* r = static_cast<const MovementValuesRecord*>(data->lpData);
        // Forward, right, up in tenths of a unit; yaw and pitch in tenths of a degree.
        bool moved = false;
        for (int16_t v : r->values)
            moved = moved || v != 0;
        if (!moved) return 1;
        float yaw = free.yaw * 3.14159265f / 180.0f;
        free.position[0] += (r->values[0] * std::sin(yaw) + r->values[1] * std::cos(yaw)) / 10.0f;
        free.position[2] += (r->values[0] * std::cos(yaw) - r->values[1] * std::sin(yaw)) / 10.0f;
        free.position[1] += r->values[2] / 10.0f;
        free.yaw += r->values[3] / 10.0f;
        free.pitch += r->values[4] / 10.0f;
        viewpointMoved();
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
        fitToPluginWindow();
        repaint();
        return 0;
    case VWM_WORLD_URL:
    case VWM_BASE_URL: {
        std::string url = atomText(static_cast<ATOM>(lParam));
        if (lParam) GlobalDeleteAtom(static_cast<ATOM>(lParam));
        world.strings[PropertyName("world", message == VWM_WORLD_URL ? "url" : "base")] = url;
        return 0;
    }
    case VWM_FETCH_DONE:
        fetchDone(static_cast<ATOM>(wParam), intL, false);
        return 0;
    case VWM_FETCH_FAILED:
        fetchDone(0, intL, true);
        return 0;
    case VWM_SET_TRIGGER:
        world.triggers[atomText(static_cast<ATOM>(lParam))] = shortW;
        return 0;
    case VWM_GET_TRIGGER:
        return static_cast<uint16_t>(world.triggers[atomText(static_cast<ATOM>(lParam))]);
    case VWM_SET_COUNTER:
        world.counters[shortW] = intL;
        return 0;
    case VWM_MOD_COUNTER:
        world.counters[shortW] += intL;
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
    case VWM_CREATE_ENTITY: {
        Entity e;
        e.id = world.nextEntityId();
        e.name = atomText(static_cast<ATOM>(wParam));
        e.position[2] = 5;
        e.colour = 0xC0C0C0;
        world.entities.push_back(e);
        PostMessageA(view, VIEWER_ENTITY_CREATED, e.id, 0);
        return e.id;
    }
    case VWM_DELETE_ENTITY:
        for (size_t i = 0; i < world.entities.size(); ++i)
            if (world.entities[i].id == intL) world.entities.erase(world.entities.begin() + i);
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
            e->name = atomText(static_cast<ATOM>(lParam));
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
            return versions[name.second[0] - '0'];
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
        world.strings[propertyName(wParam)] = atomText(static_cast<ATOM>(lParam));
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

LRESULT Viewer::viewMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    bool handled = false;
    if (message >= WM_USER && message < WM_APP) {
        LRESULT result = request(message, wParam, lParam, handled);
        if (handled) return result;
    }
    switch (message) {
    case VIEWER_START_DOWNLOADS:
        startDownloads();
        return 0;
    case VIEWER_ENTITY_CREATED:
        ask(PWM_ENTITY_CREATED, 1, static_cast<LPARAM>(wParam), 0);
        repaint();
        return 0;
    case WM_COPYDATA:
        return copyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        repaint();
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEMOVE:
        mouseMove({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return 0;
    case WM_MOUSELEAVE:
        mouseInside = false;
        if (mouseEvents) ask(PWM_MOUSE_LEAVE, 0, 0, 0);
        return 0;
    case WM_LBUTTONDOWN:
        click({static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))});
        return 0;
    case WM_CLOSE:
        DestroyWindow(control);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT Viewer::controlMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_TIMER:
        if (wParam == WATCH_TIMER && !IsWindow(plugin)) DestroyWindow(window);
        if (wParam == MOVEMENT_TIMER && movementValues) ask(PWM_GET_MOVEMENT_VALUES, 0, 0, 0);
        if (wParam == READ_TIMER) pullReads();
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        if (IsWindow(view)) DestroyWindow(view);
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    if (!viewer.start(GetCommandLineA(), instance)) return 1;
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
