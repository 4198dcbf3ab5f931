#include "NativeArguments.h"

#include <cstdint>

#include "../instance/PluginInstance.h"
#include "ClassGlue.h"

PluginInstance* embedOf(JRIEnv* env, jref self) {
    if (!env || !self) return nullptr;
    JRIMethodID getPeer = pluginMemberID(PLUGIN_GET_PEER);
    if (getPeer == JRI_UNBOUND_ID) return nullptr;
    jint peer = jriCallMethodInt(env, self, getPeer);
    return PluginInstance::liveByLowBits(static_cast<uint32_t>(peer));
}

bool readTexts(JRIEnv* env, const jref* strings, int count, const char** texts) {
    if (!env) return false;
    for (int i = 0; i < count; ++i)
        if (!strings[i]) return false;
    for (int i = 0; i < count; ++i)
        if (!(texts[i] = jriGetStringUTFChars(env, strings[i]))) return false;
    return true;
}

bool arrayElements(JRIEnv* env, const jref* arrays, int count, void** elements) {
    if (!env) return false;
    for (int i = 0; i < count; ++i)
        if (!arrays[i]) return false;
    for (int i = 0; i < count; ++i)
        if (!(elements[i] = jriGetScalarArrayElements(env, arrays[i]))) return false;
    return true;
}
