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

} // namespace

template <typename... Args> bool PluginInstance::raise(int method, Args... args) {
    if (observerObject) return raiseOn(observerObject, method, args...);
    return raiseOn(observer, method, args...);
}

template <typename... Args> bool PluginInstance::raiseOn(NPObject* target, int method, Args... args) {
    NPIdentifier name = NPN_GetStringIdentifier(observerMethodName(method));
    if (!target || !name) return true;
    NPVariant arguments[sizeof...(Args) + 1] = {eventArgument(args)...};
    NPVariant result;
    result.type = NPVariantType_Void;
    result.value.objectValue = nullptr;
    // The observer is held for the call, so that a script that replaces or
    // drops it from inside its own method cannot free it under the call; the
    // script may end the embed, so npp is read before.
    NPP embedNpp = npp;
    InstanceGuard<PluginInstance> guard(this);
    NPN_RetainObject(target);
    NPN_Invoke(embedNpp, target, name, arguments, sizeof...(Args), &result); // a false answer changes nothing
    NPN_ReleaseVariantValue(&result);
    NPN_ReleaseObject(target);
    return static_cast<bool>(guard);
}

template <typename... Args> bool PluginInstance::raiseOn(JRIGlobalRef target, int method, Args... args) {
    JRIEnv* env = NPN_GetJavaEnv();
    if (!target || !env) return true;
    JRIMethodID id = observerMethodID(method);
    if (id == JRI_UNBOUND_ID) return true;
    // The script may end the embed from inside its method.
    InstanceGuard<PluginInstance> guard(this);
    jriCallMethod(env, jriGetGlobalRef(env, target), id, args...);
    return static_cast<bool>(guard);
}

void PluginInstance::setObserver(JRIEnv* env, jref object) {
    if (observer && env) jriDisposeGlobalRef(env, observer);
    observer = (object && env) ? jriNewGlobalRef(env, object) : nullptr;
    // One observer per embed: a Java observer replaces an observer object.
    if (NPObject* previous = observerObject) {
        observerObject = nullptr;
        NPN_ReleaseObject(previous);
    }
}

void PluginInstance::setObserver(jref object) {
    setObserver(NPN_GetJavaEnv(), object);
}

void PluginInstance::setObjectObserver(NPObject* object) {
    // Retained first: the new observer may be the one being replaced.
    if (object) NPN_RetainObject(object);
    setObserver(nullptr);
    observerObject = object;
}

void PluginInstance::notifyFirstFrame() {
    viewerStarted = 1;
    if ((!observer && !observerObject) || firstFrameNotified) return;
    // Set first, so that an Advise from inside the call does not raise it again.
    firstFrameNotified = 1;
    raise(OBSERVER_ON_BEFORE_FIRST_FRAME);
}

bool PluginInstance::notifyLastFrame() {
    // Out of the instance before it hears the event: a SetWorld from inside
    // the call stops nothing more and raises nothing again.
    JRIGlobalRef heard = observer;
    NPObject* heardObject = observerObject;
    observer = nullptr;
    observerObject = nullptr;
    bool lives = heardObject ? raiseOn(heardObject, OBSERVER_ON_AFTER_LAST_FRAME)
                             : raiseOn(heard, OBSERVER_ON_AFTER_LAST_FRAME);
    JRIEnv* env = NPN_GetJavaEnv();
    if (heard && env) jriDisposeGlobalRef(env, heard);
    if (heardObject) NPN_ReleaseObject(heardObject);
    return lives;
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
    if (!raise(OBSERVER_ON_GET_MOVEMENT_VALUES)) return 0;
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
