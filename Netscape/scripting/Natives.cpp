// The native methods of the scripting class. Each finds its embed through the
// peer of its Java object; all but five turn their arguments into one request
// sent to the viewer's window and make the Java result of the reply. Without
// a live embed or a viewer window, and for a null string or array argument,
// nothing is read, added or sent, and the result is the neutral value the
// script gets then: 0, -1 for CreateEntity, false, 0.0, an empty string.
#include "Natives.h"

#include <cstring>

#include "../download/DownloadRecord.h"
#include "../instance/PluginInstance.h"
#include "../plugin/browser.h"
#include "../viewer/Encoding.h"
#include "../viewer/Records.h"
#include "../viewer/protocol.h"
#include "NativeArguments.h"

namespace {

// The product's version as GetVersion hands it out.
const jint VERSION_MAJOR = 5;
const jint VERSION_MINOR = 71;
const jint VERSION_BUILD = 5110;

// A Java short arrives in the low 16 bits of its argument.
int16 javaShort(jint argument) {
    return static_cast<int16>(argument & 0xFFFF);
}

DWORD shortParam(jint argument) {
    return int16Param(javaShort(argument));
}

DWORD booleanParam(jint argument) {
    return boolParam(static_cast<uint32_t>(argument));
}

// A Java int passed unchanged in a message parameter.
DWORD intParam(jint argument) {
    return static_cast<DWORD>(argument);
}

LRESULT request(HWND viewer, UINT message, DWORD wParam, DWORD lParam) {
    return SendMessageA(viewer, message, wParam, static_cast<LPARAM>(lParam));
}

// The requests below answer 0 when nothing was sent, which every Java result
// made from a reply (int, short, boolean, float) reads as its neutral value.

// A request whose only strings are its atom-pair parameter: the atom pair in
// wParam and value in lParam.
LRESULT propertyRequest(JRIEnv* env, jref self, UINT message, jref object, jref property, DWORD value = 0) {
    HWND viewer = viewerOf(env, self);
    if (!viewer) return 0;
    StringAtoms strings(env, {object, property});
    return strings.readable() ? request(viewer, message, atomPair(strings[0], strings[1]), value) : 0;
}

// A request that carries no string.
LRESULT plainRequest(JRIEnv* env, jref self, UINT message, DWORD wParam, DWORD lParam) {
    HWND viewer = viewerOf(env, self);
    return viewer ? request(viewer, message, wParam, lParam) : 0;
}

jref newString(JRIEnv* env, const char* text, size_t size) {
    return env ? jriNewStringUTF(env, text, static_cast<jint>(strnlen(text, size))) : nullptr;
}

jref emptyString(JRIEnv* env) {
    return newString(env, "", 1);
}

} // namespace

extern "C" {

void native_brindlemar_tavolin_TavolinPlugin_GetVersion(JRIEnv* env, jref, jref major, jref minor,
                                                        jref build) {
    void* elements[3];
    if (!env || !arrayElements(env, {major, minor, build}, elements, 3)) return;
    const jint version[3] = {VERSION_MAJOR, VERSION_MINOR, VERSION_BUILD};
    for (int i = 0; i < 3; ++i)
        memcpy(elements[i], &version[i], sizeof version[i]);
}

void native_brindlemar_tavolin_TavolinPlugin_SetCounter(JRIEnv* env, jref self, jint counter, jint value) {
    plainRequest(env, self, VWM_SET_COUNTER, shortParam(counter), intParam(value));
}

void native_brindlemar_tavolin_TavolinPlugin_EnableGetMovementValues(JRIEnv* env, jref self, jint enable) {
    plainRequest(env, self, VWM_ENABLE_GET_MOVEMENT_VALUES, booleanParam(enable), 0);
}

void native_brindlemar_tavolin_TavolinPlugin_Advise(JRIEnv* env, jref self, jref observer) {
    PluginInstance* plugin = embedOf(env, self);
    if (!plugin) return;
    // Held through the environment the script called with: it is the one
    // whose references this call's observer belongs to.
    plugin->setObserver(env, observer);
    if (plugin->viewerStarted) plugin->notifyFirstFrame();
}

void native_brindlemar_tavolin_TavolinPlugin_EnableOnActivateEntity(JRIEnv* env, jref self, jint mode) {
    plainRequest(env, self, VWM_ENABLE_ON_ACTIVATE_ENTITY, 0, shortParam(mode));
}

jint native_brindlemar_tavolin_TavolinPlugin_GetLongProperty(JRIEnv* env, jref self, jref object,
                                                             jref property) {
    return static_cast<jint>(propertyRequest(env, self, VWM_GET_LONG_PROPERTY, object, property));
}

float native_brindlemar_tavolin_TavolinPlugin_GetFloatProperty(JRIEnv* env, jref self, jref object,
                                                               jref property) {
    return floatResult(propertyRequest(env, self, VWM_GET_FLOAT_PROPERTY, object, property));
}

void native_brindlemar_tavolin_TavolinPlugin_SetEntityShowState(JRIEnv* env, jref self, jint entity,
                                                                jint show) {
    plainRequest(env, self, VWM_SET_ENTITY_SHOW_STATE, booleanParam(show), intParam(entity));
}

void native_brindlemar_tavolin_TavolinPlugin_SetViewpoint(JRIEnv* env, jref self, jint viewpoint) {
    plainRequest(env, self, VWM_SET_VIEWPOINT, shortParam(viewpoint), 0);
}

jref native_brindlemar_tavolin_TavolinPlugin_GetWorld(JRIEnv* env, jref self) {
    PluginInstance* plugin = embedOf(env, self);
    return plugin ? newString(env, plugin->worldUrl, sizeof plugin->worldUrl) : emptyString(env);
}

void native_brindlemar_tavolin_TavolinPlugin_SetTrigger(JRIEnv* env, jref self, jref trigger, jint value) {
    HWND viewer = viewerOf(env, self);
    if (!viewer) return;
    StringAtoms strings(env, {trigger});
    if (strings.readable()) request(viewer, VWM_SET_TRIGGER, shortParam(value), strings[0]);
}

void native_brindlemar_tavolin_TavolinPlugin_ModMarker(JRIEnv* env, jref self, jint marker, jint value) {
    plainRequest(env, self, VWM_MOD_MARKER, shortParam(marker), shortParam(value));
}

int16 native_brindlemar_tavolin_TavolinPlugin_GetMarker(JRIEnv* env, jref self, jint marker) {
    return int16Result(plainRequest(env, self, VWM_GET_MARKER, shortParam(marker), 0));
}

void native_brindlemar_tavolin_TavolinPlugin_SetEntityName(JRIEnv* env, jref self, jint entity, jref name) {
    HWND viewer = viewerOf(env, self);
    if (!viewer) return;
    StringAtoms strings(env, {name});
    if (strings.readable()) request(viewer, VWM_SET_ENTITY_NAME, intParam(entity), strings[0]);
}

void native_brindlemar_tavolin_TavolinPlugin_SetStringProperty(JRIEnv* env, jref self, jref object,
                                                               jref property, jref value) {
    HWND viewer = viewerOf(env, self);
    if (!viewer) return;
    StringAtoms strings(env, {object, property, value});
    if (strings.readable())
        request(viewer, VWM_SET_STRING_PROPERTY, atomPair(strings[0], strings[1]), strings[2]);
}

void native_brindlemar_tavolin_TavolinPlugin_SetBoolProperty(JRIEnv* env, jref self, jref object,
                                                             jref property, jint value) {
    propertyRequest(env, self, VWM_SET_BOOL_PROPERTY, object, property, booleanParam(value));
}

void native_brindlemar_tavolin_TavolinPlugin_SetMovementValues(JRIEnv* env, jref self, jint value0,
                                                               jint value1, jint value2, jint value3,
                                                               jint value4, jint value5) {
    // Nothing is sent: the values answer the viewer's next movement-values
    // request, from inside which the script calls this.
    PluginInstance* plugin = embedOf(env, self);
    if (!plugin || !plugin->viewerWindow) return;
    const jint values[6] = {value0, value1, value2, value3, value4, value5};
    for (int i = 0; i < 6; ++i)
        plugin->movementValues[i] = javaShort(values[i]);
}

jint native_brindlemar_tavolin_TavolinPlugin_CreateEntity(JRIEnv* env, jref self, jref description) {
    HWND viewer = viewerOf(env, self);
    if (!viewer) return -1;
    StringAtoms strings(env, {description});
    if (!strings.readable()) return -1;
    return static_cast<jint>(request(viewer, VWM_CREATE_ENTITY, strings[0], 0));
}

void native_brindlemar_tavolin_TavolinPlugin_EnableOnViewpointMove(JRIEnv* env, jref self, jint enable) {
    plainRequest(env, self, VWM_ENABLE_ON_VIEWPOINT_MOVE, booleanParam(enable), 0);
}

void native_brindlemar_tavolin_TavolinPlugin_SetViewpointPosition(JRIEnv* env, jref self, jint x, jint y,
                                                                  jint z, float angle0, float angle1,
                                                                  float angle2) {
    PluginInstance* plugin = embedOf(env, self);
    if (!plugin || !plugin->viewerWindow) return;
    const ViewpointPositionRecord record = {x, y, z, angle0, angle1, angle2};
    sendRecord(plugin->viewerWindow, plugin->pluginWindow, CD_VIEWPOINT_POSITION, &record, sizeof record);
}

void native_brindlemar_tavolin_TavolinPlugin_SetWorld(JRIEnv* env, jref self, jref url) {
    PluginInstance* plugin = embedOf(env, self);
    const char* text = nullptr;
    // Without a URL the world is kept: nothing is stopped or asked for. An
    // embed that the browser is ending asks for no world any more.
    if (!plugin || plugin->closing || !readTexts(env, {url}, &text, 1)) return;
    NPP npp = plugin->npp;
    // The observer hears OnAfterLastFrame inside stopViewer; the browser is
    // asked only while the embed is still there afterwards and no SetWorld
    // from inside that event has asked for a world of its own.
    if (plugin->stopViewer()) NPN_GetURLNotify(npp, text, nullptr, reinterpret_cast<void*>(NOTIFY_WORLD));
}

void native_brindlemar_tavolin_TavolinPlugin_SetMarker(JRIEnv* env, jref self, jint marker, jint value) {
    plainRequest(env, self, VWM_SET_MARKER, shortParam(marker), shortParam(value));
}

void native_brindlemar_tavolin_TavolinPlugin_ModCounter(JRIEnv* env, jref self, jint counter, jint value) {
    plainRequest(env, self, VWM_MOD_COUNTER, shortParam(counter), intParam(value));
}

jint native_brindlemar_tavolin_TavolinPlugin_GetCounter(JRIEnv* env, jref self, jint counter) {
    return static_cast<jint>(plainRequest(env, self, VWM_GET_COUNTER, shortParam(counter), 0));
}

void native_brindlemar_tavolin_TavolinPlugin_EnableMouse(JRIEnv* env, jref self, jint enable) {
    plainRequest(env, self, VWM_ENABLE_MOUSE, booleanParam(enable), 0);
}

void native_brindlemar_tavolin_TavolinPlugin_SetEntityPosition(JRIEnv* env, jref self, jint entity, jint x,
                                                               jint y, jint z, float angle0, float angle1,
                                                               float angle2) {
    PluginInstance* plugin = embedOf(env, self);
    if (!plugin || !plugin->viewerWindow) return;
    const EntityPositionRecord record = {entity, x, y, z, angle0, angle1, angle2};
    sendRecord(plugin->viewerWindow, plugin->pluginWindow, CD_ENTITY_POSITION, &record, sizeof record);
}

void native_brindlemar_tavolin_TavolinPlugin_DeleteEntity(JRIEnv* env, jref self, jint entity) {
    plainRequest(env, self, VWM_DELETE_ENTITY, 0, intParam(entity));
}

int16 native_brindlemar_tavolin_TavolinPlugin_GetTrigger(JRIEnv* env, jref self, jref trigger) {
    HWND viewer = viewerOf(env, self);
    if (!viewer) return 0;
    StringAtoms strings(env, {trigger});
    if (!strings.readable()) return 0;
    return int16Result(request(viewer, VWM_GET_TRIGGER, 0, strings[0]));
}

NPBool native_brindlemar_tavolin_TavolinPlugin_GetEntityShowState(JRIEnv* env, jref self, jint entity) {
    return boolResult(plainRequest(env, self, VWM_GET_ENTITY_SHOW_STATE, 0, intParam(entity)));
}

void native_brindlemar_tavolin_TavolinPlugin_SetLongProperty(JRIEnv* env, jref self, jref object,
                                                             jref property, jint value) {
    propertyRequest(env, self, VWM_SET_LONG_PROPERTY, object, property, intParam(value));
}

void native_brindlemar_tavolin_TavolinPlugin_SetFloatProperty(JRIEnv* env, jref self, jref object,
                                                              jref property, float value) {
    propertyRequest(env, self, VWM_SET_FLOAT_PROPERTY, object, property, floatParam(value));
}

jref native_brindlemar_tavolin_TavolinPlugin_GetStringProperty(JRIEnv* env, jref self, jref object,
                                                               jref property) {
    char value[ATOM_NAME_SIZE] = "";
    HWND viewer = viewerOf(env, self);
    if (viewer) {
        StringAtoms strings(env, {object, property});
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
    return newString(env, value, sizeof value);
}

NPBool native_brindlemar_tavolin_TavolinPlugin_GetBoolProperty(JRIEnv* env, jref self, jref object,
                                                               jref property) {
    return boolResult(propertyRequest(env, self, VWM_GET_BOOL_PROPERTY, object, property));
}

void native_brindlemar_tavolin_TavolinPlugin_DoEntityGesture(JRIEnv* env, jref self, jint entity,
                                                             jint gesture) {
    plainRequest(env, self, VWM_DO_ENTITY_GESTURE, intParam(entity), intParam(gesture));
}

void native_brindlemar_tavolin_TavolinPlugin_GetEntityPosition(JRIEnv* env, jref self, jint entity, jref x,
                                                               jref y, jref z, jref angle0, jref angle1,
                                                               jref angle2) {
    PluginInstance* plugin = embedOf(env, self);
    if (!plugin || !plugin->viewerWindow) return;
    void* elements[6];
    if (!arrayElements(env, {x, y, z, angle0, angle1, angle2}, elements, 6)) return;
    // The viewer answers with a reply record sent to the plug-in window
    // before this send returns; the record lands in positionReply.
    InstanceGuard<PluginInstance> guard(plugin);
    request(plugin->viewerWindow, VWM_GET_ENTITY_POSITION, 0, intParam(entity));
    if (!guard) return; // the embed went away while the viewer answered
    // Elements 1 to 6 of the reply, the floats as their bit patterns.
    for (int i = 0; i < 6; ++i)
        memcpy(elements[i], &plugin->positionReply[i + 1], sizeof plugin->positionReply[i + 1]);
}

} // extern "C"
