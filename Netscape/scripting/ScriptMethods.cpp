// The 35 scripting methods, once for both bridges. Each but GetVersion finds
// its embed; all but five turn their arguments into one request sent to the
// viewer's window and answer from the reply. Without a live embed or a viewer
// window, and for a string or array argument that cannot be used, nothing is
// read, added or sent, and the answer is the neutral value the script gets
// then: 0, -1 for CreateEntity, false, 0.0, an empty string.
#include "ScriptMethods.h"

#include <cstring>

#include "../instance/PluginInstance.h"
#include "../plugin/browser.h"
#include "../viewer/Atoms.h"
#include "../viewer/Encoding.h"
#include "../viewer/Records.h"
#include "../viewer/protocol.h"

const char SCRIPT_VERSION_TEXT[] = "5.71.5110";

void ScriptCall::answerText(const char* text, size_t size) {
    size_t length = strnlen(text, size < sizeof answerTextBuffer ? size : sizeof answerTextBuffer - 1);
    memcpy(answerTextBuffer, text, length);
    answerTextBuffer[length] = '\0';
    answerTextLength = length;
}

namespace {

// A short arrives in the low 16 bits of its argument.
int16 shortOf(int32 argument) {
    return static_cast<int16>(argument & 0xFFFF);
}

DWORD shortParam(ScriptCall& call, int position) {
    return int16Param(shortOf(call.number(position)));
}

DWORD booleanParam(ScriptCall& call, int position) {
    return boolParam(static_cast<uint32_t>(call.number(position)));
}

// An int passed unchanged in a message parameter.
DWORD intParam(ScriptCall& call, int position) {
    return static_cast<DWORD>(call.number(position));
}

LRESULT request(HWND viewer, UINT message, DWORD wParam, DWORD lParam) {
    return SendMessageA(viewer, message, wParam, static_cast<LPARAM>(lParam));
}

HWND viewerOf(ScriptCall& call) {
    PluginInstance* plugin = call.embed();
    return plugin ? plugin->viewerWindow : nullptr;
}

// The string arguments of one request as atoms: their texts are read first
// to last, then their atoms added first to last; the atoms are deleted first
// to last when the object goes (or at release()), that is after the send.
// When the texts cannot be read, no atom is added and readable is false.
class StringAtoms {
  public:
    StringAtoms(ScriptCall& call, std::initializer_list<int> positions)
        : isReadable(positions.size() <= RequestAtoms::MAXIMUM && call.readTexts(positions, texts)),
          atoms(isReadable ? texts[0] : nullptr, isReadable ? texts[1] : nullptr,
                isReadable ? texts[2] : nullptr) {}

    bool readable() const { return isReadable; }
    ATOM operator[](int index) const { return atoms[index]; }
    void release() { atoms.release(); }

  private:
    // Declared in the order of their initialisation: texts, then the atoms.
    const char* texts[RequestAtoms::MAXIMUM] = {};
    bool isReadable;
    RequestAtoms atoms;
};

// The requests below answer 0 when nothing was sent, which every result made
// from a reply (int, short, boolean, float) reads as its neutral value.

// A request with no string.
LRESULT plainRequest(ScriptCall& call, UINT message, DWORD wParam, DWORD lParam) {
    HWND viewer = viewerOf(call);
    return viewer ? request(viewer, message, wParam, lParam) : 0;
}

// A request whose only strings are the atom pair of its first two arguments
// in wParam, with value in lParam.
LRESULT propertyRequest(ScriptCall& call, UINT message, DWORD value = 0) {
    HWND viewer = viewerOf(call);
    if (!viewer) return 0;
    StringAtoms strings(call, {0, 1});
    return strings.readable() ? request(viewer, message, atomPair(strings[0], strings[1]), value) : 0;
}

void answerShort(ScriptCall& call, LRESULT reply) {
    call.answer(static_cast<int32>(int16Result(reply)));
}

void answerBool(ScriptCall& call, LRESULT reply) {
    call.answer(static_cast<int32>(boolResult(reply) ? 1 : 0));
}

} // namespace

namespace scriptMethods {

void GetVersion(ScriptCall& call) {
    call.answerText(SCRIPT_VERSION_TEXT, sizeof SCRIPT_VERSION_TEXT);
    if (!call.openOutputs({0, 1, 2})) return;
    // Each store may end the embed (a page setter): the rest is then left.
    if (!call.storeInt(0, SCRIPT_VERSION_MAJOR)) return;
    if (!call.storeInt(1, SCRIPT_VERSION_MINOR)) return;
    call.storeInt(2, SCRIPT_VERSION_BUILD);
}

void SetCounter(ScriptCall& call) {
    plainRequest(call, VWM_SET_COUNTER, shortParam(call, 0), intParam(call, 1));
}

void EnableGetMovementValues(ScriptCall& call) {
    plainRequest(call, VWM_ENABLE_GET_MOVEMENT_VALUES, booleanParam(call, 0), 0);
}

void Advise(ScriptCall& call) {
    PluginInstance* plugin = call.embed();
    if (!plugin) return;
    call.keepObserver(plugin, 0);
    if (plugin->viewerStarted) plugin->notifyFirstFrame();
}

void EnableOnActivateEntity(ScriptCall& call) {
    plainRequest(call, VWM_ENABLE_ON_ACTIVATE_ENTITY, 0, shortParam(call, 0));
}

void GetLongProperty(ScriptCall& call) {
    call.answer(static_cast<int32>(propertyRequest(call, VWM_GET_LONG_PROPERTY)));
}

void GetFloatProperty(ScriptCall& call) {
    call.answer(floatResult(propertyRequest(call, VWM_GET_FLOAT_PROPERTY)));
}

void SetEntityShowState(ScriptCall& call) {
    plainRequest(call, VWM_SET_ENTITY_SHOW_STATE, booleanParam(call, 1), intParam(call, 0));
}

void SetViewpoint(ScriptCall& call) {
    plainRequest(call, VWM_SET_VIEWPOINT, shortParam(call, 0), 0);
}

void GetWorld(ScriptCall& call) {
    PluginInstance* plugin = call.embed();
    if (plugin) call.answerText(plugin->worldUrl, sizeof plugin->worldUrl);
}

void SetTrigger(ScriptCall& call) {
    HWND viewer = viewerOf(call);
    if (!viewer) return;
    StringAtoms strings(call, {0});
    if (strings.readable()) request(viewer, VWM_SET_TRIGGER, shortParam(call, 1), strings[0]);
}

void ModMarker(ScriptCall& call) {
    plainRequest(call, VWM_MOD_MARKER, shortParam(call, 0), shortParam(call, 1));
}

void GetMarker(ScriptCall& call) {
    answerShort(call, plainRequest(call, VWM_GET_MARKER, shortParam(call, 0), 0));
}

void SetEntityName(ScriptCall& call) {
    HWND viewer = viewerOf(call);
    if (!viewer) return;
    StringAtoms strings(call, {1});
    if (strings.readable()) request(viewer, VWM_SET_ENTITY_NAME, intParam(call, 0), strings[0]);
}

void SetStringProperty(ScriptCall& call) {
    HWND viewer = viewerOf(call);
    if (!viewer) return;
    StringAtoms strings(call, {0, 1, 2});
    if (strings.readable())
        request(viewer, VWM_SET_STRING_PROPERTY, atomPair(strings[0], strings[1]), strings[2]);
}

void SetBoolProperty(ScriptCall& call) {
    propertyRequest(call, VWM_SET_BOOL_PROPERTY, booleanParam(call, 2));
}

void SetMovementValues(ScriptCall& call) {
    // Nothing is sent: the values answer the viewer's next movement-values
    // request, from inside which the script calls this.
    PluginInstance* plugin = call.embed();
    if (!plugin || !plugin->viewerWindow) return;
    for (int i = 0; i < 6; ++i)
        plugin->movementValues[i] = shortOf(call.number(i));
}

void CreateEntity(ScriptCall& call) {
    call.answer(static_cast<int32>(-1));
    HWND viewer = viewerOf(call);
    if (!viewer) return;
    StringAtoms strings(call, {0});
    if (strings.readable())
        call.answer(static_cast<int32>(request(viewer, VWM_CREATE_ENTITY, strings[0], 0)));
}

void EnableOnViewpointMove(ScriptCall& call) {
    plainRequest(call, VWM_ENABLE_ON_VIEWPOINT_MOVE, booleanParam(call, 0), 0);
}

void SetViewpointPosition(ScriptCall& call) {
    PluginInstance* plugin = call.embed();
    if (!plugin || !plugin->viewerWindow) return;
    const ViewpointPositionRecord record = {call.number(0), call.number(1), call.number(2),
                                            call.real(3),   call.real(4),   call.real(5)};
    sendRecord(plugin->viewerWindow, plugin->pluginWindow, CD_VIEWPOINT_POSITION, &record, sizeof record);
}

void SetWorld(ScriptCall& call) {
    PluginInstance* plugin = call.embed();
    const char* url = nullptr;
    // Without a URL the world is kept: nothing is stopped or asked for. An
    // embed that the browser is ending asks for no world any more.
    if (!plugin || plugin->closing || !call.readTexts({0}, &url)) return;
    // The observer hears OnAfterLastFrame inside stopViewer; the browser is
    // asked only while the embed is still there afterwards and no SetWorld
    // from inside that event has asked for a world of its own.
    if (plugin->stopViewer()) plugin->requestWorld(url);
}

void SetMarker(ScriptCall& call) {
    plainRequest(call, VWM_SET_MARKER, shortParam(call, 0), shortParam(call, 1));
}

void ModCounter(ScriptCall& call) {
    plainRequest(call, VWM_MOD_COUNTER, shortParam(call, 0), intParam(call, 1));
}

void GetCounter(ScriptCall& call) {
    call.answer(static_cast<int32>(plainRequest(call, VWM_GET_COUNTER, shortParam(call, 0), 0)));
}

void EnableMouse(ScriptCall& call) {
    plainRequest(call, VWM_ENABLE_MOUSE, booleanParam(call, 0), 0);
}

void SetEntityPosition(ScriptCall& call) {
    PluginInstance* plugin = call.embed();
    if (!plugin || !plugin->viewerWindow) return;
    const EntityPositionRecord record = {call.number(0), call.number(1), call.number(2), call.number(3),
                                         call.real(4),   call.real(5),   call.real(6)};
    sendRecord(plugin->viewerWindow, plugin->pluginWindow, CD_ENTITY_POSITION, &record, sizeof record);
}

void DeleteEntity(ScriptCall& call) {
    plainRequest(call, VWM_DELETE_ENTITY, 0, intParam(call, 0));
}

void GetTrigger(ScriptCall& call) {
    HWND viewer = viewerOf(call);
    if (!viewer) return;
    StringAtoms strings(call, {0});
    if (strings.readable()) answerShort(call, request(viewer, VWM_GET_TRIGGER, 0, strings[0]));
}

void GetEntityShowState(ScriptCall& call) {
    answerBool(call, plainRequest(call, VWM_GET_ENTITY_SHOW_STATE, 0, intParam(call, 0)));
}

void SetLongProperty(ScriptCall& call) {
    propertyRequest(call, VWM_SET_LONG_PROPERTY, intParam(call, 2));
}

void SetFloatProperty(ScriptCall& call) {
    propertyRequest(call, VWM_SET_FLOAT_PROPERTY, floatParam(call.real(2)));
}

void GetStringProperty(ScriptCall& call) {
    char value[ATOM_NAME_SIZE] = "";
    HWND viewer = viewerOf(call);
    if (viewer) {
        StringAtoms strings(call, {0, 1});
        if (strings.readable()) {
            // The reply is an atom the viewer added for the plug-in: read,
            // then deleted before the request's own atoms.
            ATOM reply = atomOf(static_cast<DWORD>(
                request(viewer, VWM_GET_STRING_PROPERTY, atomPair(strings[0], strings[1]), 0)));
            readAtomName(reply, value);
            if (reply) GlobalDeleteAtom(reply);
            strings.release();
        }
    }
    call.answerText(value, sizeof value);
}

void GetBoolProperty(ScriptCall& call) {
    answerBool(call, propertyRequest(call, VWM_GET_BOOL_PROPERTY));
}

void DoEntityGesture(ScriptCall& call) {
    plainRequest(call, VWM_DO_ENTITY_GESTURE, intParam(call, 0), intParam(call, 1));
}

void GetEntityPosition(ScriptCall& call) {
    PluginInstance* plugin = call.embed();
    if (!plugin || !plugin->viewerWindow) return;
    if (!call.openOutputs({1, 2, 3, 4, 5, 6})) return;
    // The viewer answers with a reply record sent to the plug-in window
    // before this send returns; the record lands in positionReply.
    InstanceGuard<PluginInstance> guard(plugin);
    request(plugin->viewerWindow, VWM_GET_ENTITY_POSITION, 0, intParam(call, 0));
    if (!guard) return; // the embed went away while the viewer answered
    // Copied out first: each store may run page script (a setter) that ends
    // the embed, and a new embed may live at its address afterwards. Once
    // the embed is gone nothing more is stored.
    int32 reply[7];
    memcpy(reply, plugin->positionReply, sizeof reply);
    // Elements 1 to 6 of the reply: three ints, then three floats as their bits.
    for (int i = 1; i <= 3; ++i)
        if (!call.storeInt(i, reply[i])) return;
    for (int i = 4; i <= 6; ++i)
        if (!call.storeFloatBits(i, reply[i])) return;
}

} // namespace scriptMethods

#define SCRIPT_METHOD_ENTRY(name, signature) {#name, signature, &scriptMethods::name},

const ScriptMethodEntry SCRIPT_METHODS[] = {TAVOLIN_NATIVES(SCRIPT_METHOD_ENTRY)};
static_assert(sizeof SCRIPT_METHODS / sizeof SCRIPT_METHODS[0] == SCRIPT_METHOD_COUNT, "35 methods");

const ScriptMethodEntry* findScriptMethod(const char* name, size_t length) {
    for (const ScriptMethodEntry& entry : SCRIPT_METHODS)
        if (strlen(entry.name) == length && memcmp(entry.name, name, length) == 0) return &entry;
    return nullptr;
}
