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

HWND viewerOf(JRIEnv* env, jref self) {
    PluginInstance* plugin = embedOf(env, self);
    return plugin ? plugin->viewerWindow : nullptr;
}

bool readTexts(JRIEnv* env, std::initializer_list<jref> strings, const char** texts, int count) {
    if (static_cast<int>(strings.size()) > count) return false;
    for (jref string : strings)
        if (!string) return false;
    int at = 0;
    for (jref string : strings) {
        texts[at] = jriGetStringUTFChars(env, string);
        if (!texts[at++]) return false;
    }
    return true;
}

bool arrayElements(JRIEnv* env, std::initializer_list<jref> arrays, void** elements, int count) {
    if (static_cast<int>(arrays.size()) > count) return false;
    for (jref array : arrays)
        if (!array) return false;
    int at = 0;
    for (jref array : arrays) {
        elements[at] = jriGetScalarArrayElements(env, array);
        if (!elements[at++]) return false;
    }
    return true;
}
