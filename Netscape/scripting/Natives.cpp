// The JRI bridge: the native methods of the scripting class. Each converts
// its Java arguments for the shared method of its name (ScriptMethods.cpp),
// runs it and converts its answer to the Java result; the method finds the
// embed through the peer of the Java object.
#include "Natives.h"

#include <cstring>

#include "../instance/PluginInstance.h"
#include "NativeArguments.h"
#include "ScriptMethods.h"

namespace {

// One native's call: the Java object, its arguments by position (numbers as
// the native received them, references as they are), and the element
// addresses of the arrays it fills.
class JriScriptCall : public ScriptCall {
  public:
    JriScriptCall(JRIEnv* env, jref self) : env(env), self(self) {}

    PluginInstance* embed() override { return embedOf(env, self); }

    bool readTexts(std::initializer_list<int> positions, const char** texts) override {
        jref strings[MAXIMUM_ARGUMENTS] = {};
        return referencesAt(positions, strings) &&
               ::readTexts(env, strings, static_cast<int>(positions.size()), texts);
    }

    bool openOutputs(std::initializer_list<int> positions) override {
        jref arrays[MAXIMUM_ARGUMENTS] = {};
        void* addresses[MAXIMUM_ARGUMENTS] = {};
        if (!env || !referencesAt(positions, arrays) ||
            !arrayElements(env, arrays, static_cast<int>(positions.size()), addresses))
            return false;
        int at = 0;
        for (int position : positions)
            elements[position] = addresses[at++];
        return true;
    }

    // The elements are the Java runtime's memory: a store runs no script.
    bool storeInt(int position, int32 value) override {
        memcpy(elements[position], &value, sizeof value);
        return true;
    }
    bool storeFloatBits(int position, int32 bits) override {
        memcpy(elements[position], &bits, sizeof bits);
        return true;
    }

    // Held through the environment the script called with: it is the one
    // whose references this call's observer belongs to.
    void keepObserver(PluginInstance* plugin, int position) override {
        plugin->setObserver(env, references[position]);
    }

    // Takes the native's arguments in declaration order.
    template <typename... Arguments> void take(Arguments... arguments) {
        int position = 0;
        (put(position++, arguments), ...);
    }

    // The answer as the native's C result type.
    template <typename Result> Result result();

  private:
    void put(int position, jint value) { numbers[position] = value; }
    void put(int position, float value) { reals[position] = value; }
    void put(int position, jref value) { references[position] = value; }

    bool referencesAt(std::initializer_list<int> positions, jref* found) const {
        if (positions.size() > static_cast<size_t>(MAXIMUM_ARGUMENTS)) return false;
        int at = 0;
        for (int position : positions)
            found[at++] = references[position];
        return true;
    }

    JRIEnv* env;
    jref self;
    jref references[MAXIMUM_ARGUMENTS] = {};
    void* elements[MAXIMUM_ARGUMENTS] = {};
};

template <> void JriScriptCall::result<void>() {}
template <> jint JriScriptCall::result<jint>() {
    return answerNumber;
}
template <> int16 JriScriptCall::result<int16>() {
    return static_cast<int16>(answerNumber);
}
template <> NPBool JriScriptCall::result<NPBool>() {
    return answerNumber ? 1 : 0;
}
template <> float JriScriptCall::result<float>() {
    return answerReal;
}
template <> jref JriScriptCall::result<jref>() {
    return env ? jriNewStringUTF(env, text(), static_cast<jint>(textLength())) : nullptr;
}

template <typename Result, typename... Arguments>
Result runJri(ScriptMethod method, JRIEnv* env, jref self, Arguments... arguments) {
    JriScriptCall call(env, self);
    call.take(arguments...);
    method(call);
    return call.result<Result>();
}

} // namespace

extern "C" {

void native_brindlemar_tavolin_TavolinPlugin_GetVersion(JRIEnv* env, jref self, jref major, jref minor,
                                                        jref build) {
    runJri<void>(scriptMethods::GetVersion, env, self, major, minor, build);
}

void native_brindlemar_tavolin_TavolinPlugin_SetCounter(JRIEnv* env, jref self, jint counter, jint value) {
    runJri<void>(scriptMethods::SetCounter, env, self, counter, value);
}

void native_brindlemar_tavolin_TavolinPlugin_EnableGetMovementValues(JRIEnv* env, jref self, jint enable) {
    runJri<void>(scriptMethods::EnableGetMovementValues, env, self, enable);
}

void native_brindlemar_tavolin_TavolinPlugin_Advise(JRIEnv* env, jref self, jref observer) {
    runJri<void>(scriptMethods::Advise, env, self, observer);
}

void native_brindlemar_tavolin_TavolinPlugin_EnableOnActivateEntity(JRIEnv* env, jref self, jint mode) {
    runJri<void>(scriptMethods::EnableOnActivateEntity, env, self, mode);
}

jint native_brindlemar_tavolin_TavolinPlugin_GetLongProperty(JRIEnv* env, jref self, jref object,
                                                             jref property) {
    return runJri<jint>(scriptMethods::GetLongProperty, env, self, object, property);
}

float native_brindlemar_tavolin_TavolinPlugin_GetFloatProperty(JRIEnv* env, jref self, jref object,
                                                               jref property) {
    return runJri<float>(scriptMethods::GetFloatProperty, env, self, object, property);
}

void native_brindlemar_tavolin_TavolinPlugin_SetEntityShowState(JRIEnv* env, jref self, jint entity,
                                                                jint show) {
    runJri<void>(scriptMethods::SetEntityShowState, env, self, entity, show);
}

void native_brindlemar_tavolin_TavolinPlugin_SetViewpoint(JRIEnv* env, jref self, jint viewpoint) {
    runJri<void>(scriptMethods::SetViewpoint, env, self, viewpoint);
}

jref native_brindlemar_tavolin_TavolinPlugin_GetWorld(JRIEnv* env, jref self) {
    return runJri<jref>(scriptMethods::GetWorld, env, self);
}

void native_brindlemar_tavolin_TavolinPlugin_SetTrigger(JRIEnv* env, jref self, jref trigger, jint value) {
    runJri<void>(scriptMethods::SetTrigger, env, self, trigger, value);
}

void native_brindlemar_tavolin_TavolinPlugin_ModMarker(JRIEnv* env, jref self, jint marker, jint value) {
    runJri<void>(scriptMethods::ModMarker, env, self, marker, value);
}

int16 native_brindlemar_tavolin_TavolinPlugin_GetMarker(JRIEnv* env, jref self, jint marker) {
    return runJri<int16>(scriptMethods::GetMarker, env, self, marker);
}

void native_brindlemar_tavolin_TavolinPlugin_SetEntityName(JRIEnv* env, jref self, jint entity, jref name) {
    runJri<void>(scriptMethods::SetEntityName, env, self, entity, name);
}

void native_brindlemar_tavolin_TavolinPlugin_SetStringProperty(JRIEnv* env, jref self, jref object,
                                                               jref property, jref value) {
    runJri<void>(scriptMethods::SetStringProperty, env, self, object, property, value);
}

void native_brindlemar_tavolin_TavolinPlugin_SetBoolProperty(JRIEnv* env, jref self, jref object,
                                                             jref property, jint value) {
    runJri<void>(scriptMethods::SetBoolProperty, env, self, object, property, value);
}

void native_brindlemar_tavolin_TavolinPlugin_SetMovementValues(JRIEnv* env, jref self, jint value0,
                                                               jint value1, jint value2, jint value3,
                                                               jint value4, jint value5) {
    runJri<void>(scriptMethods::SetMovementValues, env, self, value0, value1, value2, value3, value4, value5);
}

jint native_brindlemar_tavolin_TavolinPlugin_CreateEntity(JRIEnv* env, jref self, jref description) {
    return runJri<jint>(scriptMethods::CreateEntity, env, self, description);
}

void native_brindlemar_tavolin_TavolinPlugin_EnableOnViewpointMove(JRIEnv* env, jref self, jint enable) {
    runJri<void>(scriptMethods::EnableOnViewpointMove, env, self, enable);
}

void native_brindlemar_tavolin_TavolinPlugin_SetViewpointPosition(JRIEnv* env, jref self, jint x, jint y,
                                                                  jint z, float angle0, float angle1,
                                                                  float angle2) {
    runJri<void>(scriptMethods::SetViewpointPosition, env, self, x, y, z, angle0, angle1, angle2);
}

void native_brindlemar_tavolin_TavolinPlugin_SetWorld(JRIEnv* env, jref self, jref url) {
    runJri<void>(scriptMethods::SetWorld, env, self, url);
}

void native_brindlemar_tavolin_TavolinPlugin_SetMarker(JRIEnv* env, jref self, jint marker, jint value) {
    runJri<void>(scriptMethods::SetMarker, env, self, marker, value);
}

void native_brindlemar_tavolin_TavolinPlugin_ModCounter(JRIEnv* env, jref self, jint counter, jint value) {
    runJri<void>(scriptMethods::ModCounter, env, self, counter, value);
}

jint native_brindlemar_tavolin_TavolinPlugin_GetCounter(JRIEnv* env, jref self, jint counter) {
    return runJri<jint>(scriptMethods::GetCounter, env, self, counter);
}

void native_brindlemar_tavolin_TavolinPlugin_EnableMouse(JRIEnv* env, jref self, jint enable) {
    runJri<void>(scriptMethods::EnableMouse, env, self, enable);
}

void native_brindlemar_tavolin_TavolinPlugin_SetEntityPosition(JRIEnv* env, jref self, jint entity, jint x,
                                                               jint y, jint z, float angle0, float angle1,
                                                               float angle2) {
    runJri<void>(scriptMethods::SetEntityPosition, env, self, entity, x, y, z, angle0, angle1, angle2);
}

void native_brindlemar_tavolin_TavolinPlugin_DeleteEntity(JRIEnv* env, jref self, jint entity) {
    runJri<void>(scriptMethods::DeleteEntity, env, self, entity);
}

int16 native_brindlemar_tavolin_TavolinPlugin_GetTrigger(JRIEnv* env, jref self, jref trigger) {
    return runJri<int16>(scriptMethods::GetTrigger, env, self, trigger);
}

NPBool native_brindlemar_tavolin_TavolinPlugin_GetEntityShowState(JRIEnv* env, jref self, jint entity) {
    return runJri<NPBool>(scriptMethods::GetEntityShowState, env, self, entity);
}

void native_brindlemar_tavolin_TavolinPlugin_SetLongProperty(JRIEnv* env, jref self, jref object,
                                                             jref property, jint value) {
    runJri<void>(scriptMethods::SetLongProperty, env, self, object, property, value);
}

void native_brindlemar_tavolin_TavolinPlugin_SetFloatProperty(JRIEnv* env, jref self, jref object,
                                                              jref property, float value) {
    runJri<void>(scriptMethods::SetFloatProperty, env, self, object, property, value);
}

jref native_brindlemar_tavolin_TavolinPlugin_GetStringProperty(JRIEnv* env, jref self, jref object,
                                                               jref property) {
    return runJri<jref>(scriptMethods::GetStringProperty, env, self, object, property);
}

NPBool native_brindlemar_tavolin_TavolinPlugin_GetBoolProperty(JRIEnv* env, jref self, jref object,
                                                               jref property) {
    return runJri<NPBool>(scriptMethods::GetBoolProperty, env, self, object, property);
}

void native_brindlemar_tavolin_TavolinPlugin_DoEntityGesture(JRIEnv* env, jref self, jint entity,
                                                             jint gesture) {
    runJri<void>(scriptMethods::DoEntityGesture, env, self, entity, gesture);
}

void native_brindlemar_tavolin_TavolinPlugin_GetEntityPosition(JRIEnv* env, jref self, jint entity, jref x,
                                                               jref y, jref z, jref angle0, jref angle1,
                                                               jref angle2) {
    runJri<void>(scriptMethods::GetEntityPosition, env, self, entity, x, y, z, angle0, angle1, angle2);
}

} // extern "C"
