// The viewer's events as calls on the script's observer, the movement values
// the script returns, and the entity-position replies the scripting methods
// read. Each event fetches the Java environment afresh; an event whose
// method the observer class does not have calls nothing.
#include <cstring>

#include "../instance/PluginInstance.h"
#include "../plugin/browser.h"
#include "../viewer/Records.h"
#include "ClassGlue.h"

namespace {

NPVariant eventArgument(jint value) {
    NPVariant variant;
    variant.type = NPVariantType_Int32;
    variant.value.intValue = value;
    return variant;
}

NPVariant eventArgument(double value) {
    NPVariant variant;
    variant.type = NPVariantType_Double;
    variant.value.doubleValue = value;
    return variant;
}

// Calls the observer object's method of that name. The observer is held for
// the call, so that a script that replaces or drops it from inside its own
// method cannot free it under the call; nothing of the instance is touched,
// since the call may destroy the embed.
template <typename... Args> void invokeObserver(NPP npp, NPObject* observer, int method, Args... args) {
    NPVariant arguments[sizeof...(Args) + 1] = {eventArgument(args)...};
    NPVariant result;
    result.type = NPVariantType_Void;
    NPIdentifier name = NPN_GetStringIdentifier(observerMethodName(method));
    if (!name) return;
    NPN_RetainObject(observer);
    NPN_Invoke(npp, observer, name, arguments, sizeof...(Args), &result); // a false answer changes nothing
    NPN_ReleaseVariantValue(&result);
    NPN_ReleaseObject(observer);
}

} // namespace

template <typename... Args> void PluginInstance::raise(int method, Args... args) {
    if (observerObject) {
        invokeObserver(npp, observerObject, method, args...);
        return;
    }
    JRIEnv* env = NPN_GetJavaEnv();
    if (!observer || !env) return;
    JRIMethodID id = observerMethodID(method);
    if (id == JRI_UNBOUND_ID) return;
    jriCallMethod(env, jriGetGlobalRef(env, observer), id, args...);
}

void PluginInstance::setObserver(jref object) {
    JRIEnv* env = NPN_GetJavaEnv();
    if (observer && env) jriDisposeGlobalRef(env, observer);
    observer = (object && env) ? jriNewGlobalRef(env, object) : nullptr;
    if (NPObject* previous = observerObject) {
        observerObject = nullptr;
        NPN_ReleaseObject(previous);
    }
}

void PluginInstance::setObjectObserver(NPObject* object) {
    // Retained first: the new observer may be the one being replaced.
    if (object) NPN_RetainObject(object);
    setObserver(nullptr);
    observerObject = object;
}

void PluginInstance::notifyFirstFrame() {
    viewerStarted = 1;
    if (!observer || firstFrameNotified) return;
    // Set first, so that an Advise from inside the call does not raise it again.
    firstFrameNotified = 1;
    raise(OBSERVER_ON_BEFORE_FIRST_FRAME);
}

void PluginInstance::notifyLastFrame() {
    raise(OBSERVER_ON_AFTER_LAST_FRAME);
}

LRESULT PluginInstance::onEntityActivated(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    raise(OBSERVER_ON_ACTIVATE_ENTITY, static_cast<jint>(lParam), static_cast<jint>(wParam));
    return 0;
}

LRESULT PluginInstance::onEntityCreated(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    raise(OBSERVER_ON_CREATE_ENTITY_COMPLETE, static_cast<jint>(lParam), static_cast<jint>(wParam));
    return 0;
}

LRESULT PluginInstance::onKclEvent(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    raise(OBSERVER_ON_KCL_EVENT, static_cast<jint>(wParam), static_cast<jint>(lParam));
    return 0;
}

LRESULT PluginInstance::onMouseEnter(UINT, WPARAM, LPARAM, BOOL&) {
    raise(OBSERVER_ON_MOUSE_ENTER);
    return 0;
}

LRESULT PluginInstance::onMouseLeave(UINT, WPARAM, LPARAM, BOOL&) {
    raise(OBSERVER_ON_MOUSE_LEAVE);
    return 0;
}

LRESULT PluginInstance::onGetMovementValues(UINT, WPARAM, LPARAM, BOOL&) {
    // The script answers from inside the event through SetMovementValues.
    memset(movementValues, 0, sizeof movementValues);
    raise(OBSERVER_ON_GET_MOVEMENT_VALUES);
    MovementValuesRecord record;
    memcpy(record.values, movementValues, sizeof record.values);
    sendRecord(viewerWindow, pluginWindow, CD_MOVEMENT_VALUES, &record, sizeof record);
    return 0;
}

LRESULT PluginInstance::onViewpointMoved(const COPYDATASTRUCT* data) {
    ViewpointMovedRecord record;
    if (!readRecord(data, record)) return 0; // shorter than its layout: not taken
    raise(OBSERVER_ON_VIEWPOINT_MOVE, record.first, record.second, record.third,
          static_cast<double>(record.fourth), static_cast<double>(record.fifth),
          static_cast<double>(record.sixth));
    return 1;
}

LRESULT PluginInstance::onEntityPositionReply(const COPYDATASTRUCT* data) {
    EntityPositionReplyRecord record;
    if (!readRecord(data, record)) return 0; // shorter than its layout: not taken
    memcpy(positionReply, record.values, sizeof positionReply);
    return 1;
}
