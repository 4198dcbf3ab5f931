// The three Java classes as data (names, member tables, natives), their class
// slots and ID caches, and the exported glue that runs the shared binding
// steps on them.
#include "ClassGlue.h"

#include <array>

#include "JavaClassBinding.h"
#include "NativeList.h"
#include "Natives.h"

namespace {

template <int Count> constexpr std::array<int32, Count> unboundIDs() {
    std::array<int32, Count> ids{};
    for (int i = 0; i < Count; ++i)
        ids[i] = JRI_UNBOUND_ID;
    return ids;
}

template <typename Entry, int Count> constexpr int countOf(const Entry (&)[Count]) {
    return Count;
}

// Class slots and ID caches: unbound at load, constant-initialized.
JRIGlobalRef g_pluginClass;
std::array<int32, PLUGIN_MEMBER_COUNT> g_pluginIDs = unboundIDs<PLUGIN_MEMBER_COUNT>();
JRIGlobalRef g_tavolinPluginClass;
std::array<int32, TAVOLIN_PLUGIN_METHOD_COUNT> g_tavolinPluginIDs = unboundIDs<TAVOLIN_PLUGIN_METHOD_COUNT>();
JRIGlobalRef g_observerClass;
std::array<int32, OBSERVER_METHOD_COUNT> g_observerIDs = unboundIDs<OBSERVER_METHOD_COUNT>();

// "netscape/plugin/Plugin", in the order of PluginMember.
const JavaMember pluginMembers[] = {
    {JAVA_FIELD, "peer", "I"},
    {JAVA_FIELD, "window", "Lnetscape/javascript/JSObject;"},
    {JAVA_METHOD, "getPeer", "()I"},
    {JAVA_METHOD, "init", "()V"},
    {JAVA_METHOD, "destroy", "()V"},
    {JAVA_METHOD, "isActive", "()Z"},
    {JAVA_METHOD, "getWindow", "()Lnetscape/javascript/JSObject;"},
    {JAVA_METHOD, "<init>", "()V"},
};
static_assert(countOf(pluginMembers) == PLUGIN_MEMBER_COUNT, "one cache entry per member");

// The natives of "brindlemar/tavolin/TavolinPlugin" (NativeList.h) as ID
// cache members, registration texts and functions.
#define NATIVE_MEMBER(name, signature) {JAVA_METHOD, #name, signature},
#define NATIVE_TEXT(name, signature) #name signature,
#define NATIVE_FUNCTION(name, signature)                                                                     \
    reinterpret_cast<void*>(&native_brindlemar_tavolin_TavolinPlugin_##name),

// clang-format off
const JavaMember tavolinPluginMembers[] = {
    TAVOLIN_NATIVES_FIRST_HALF(NATIVE_MEMBER)
    {JAVA_METHOD, "<init>", "()V"},
    TAVOLIN_NATIVES_SECOND_HALF(NATIVE_MEMBER)
};
// clang-format on
static_assert(countOf(tavolinPluginMembers) == TAVOLIN_PLUGIN_METHOD_COUNT, "one cache entry per method");

// The registration texts, each the method name followed directly by its
// signature, and the natives at the same positions.
// clang-format off
const char* const tavolinPluginTexts[] = {
    TAVOLIN_NATIVES_FIRST_HALF(NATIVE_TEXT)
    TAVOLIN_NATIVES_SECOND_HALF(NATIVE_TEXT)
    nullptr
};
void* const tavolinPluginNatives[] = {
    TAVOLIN_NATIVES_FIRST_HALF(NATIVE_FUNCTION)
    TAVOLIN_NATIVES_SECOND_HALF(NATIVE_FUNCTION)
    nullptr
};
// clang-format on
static_assert(countOf(tavolinPluginTexts) == TAVOLIN_PLUGIN_NATIVE_COUNT + 1, "35 texts and a terminator");
static_assert(countOf(tavolinPluginNatives) == TAVOLIN_PLUGIN_NATIVE_COUNT + 1,
              "35 natives and a terminator");

#undef NATIVE_MEMBER
#undef NATIVE_TEXT
#undef NATIVE_FUNCTION

// "brindlemar/tavolin/TavolinObserver", in the order of ObserverMethod. The
// interface has no natives: both of its lists hold only the terminator.
// clang-format off
const JavaMember observerMembers[] = {
    {JAVA_METHOD, "OnActivateEntity", "(II)V"},
    {JAVA_METHOD, "OnCreateEntityComplete", "(II)V"},
    {JAVA_METHOD, "OnKCLEvent", "(II)V"},
    {JAVA_METHOD, "OnAfterLastFrame", "()V"},
    {JAVA_METHOD, "OnMouseLeave", "()V"},
    {JAVA_METHOD, "OnBeforeFirstFrame", "()V"},
    {JAVA_METHOD, "OnMouseEnter", "()V"},
    {JAVA_METHOD, "OnGetMovementValues", "()V"},
    {JAVA_METHOD, "OnViewpointMove", "(IIIFFF)V"},
};
// clang-format on
static_assert(countOf(observerMembers) == OBSERVER_METHOD_COUNT, "one cache entry per method");
const char* const observerTexts[] = {nullptr};
void* const observerNatives[] = {nullptr};

// clang-format off
const JavaClassBinding PLUGIN_CLASS = {
    "netscape/plugin/Plugin",
    pluginMembers, PLUGIN_MEMBER_COUNT,
    nullptr, nullptr,
    &g_pluginClass, g_pluginIDs.data(),
};
const JavaClassBinding TAVOLIN_PLUGIN_CLASS = {
    "brindlemar/tavolin/TavolinPlugin",
    tavolinPluginMembers, TAVOLIN_PLUGIN_METHOD_COUNT,
    tavolinPluginTexts, tavolinPluginNatives,
    &g_tavolinPluginClass, g_tavolinPluginIDs.data(),
};
const JavaClassBinding OBSERVER_CLASS = {
    "brindlemar/tavolin/TavolinObserver",
    observerMembers, OBSERVER_METHOD_COUNT,
    observerTexts, observerNatives,
    &g_observerClass, g_observerIDs.data(),
};
// clang-format on

} // namespace

extern "C" {

jref use_netscape_plugin_Plugin(JRIEnv* env) {
    return bindClass(env, PLUGIN_CLASS);
}
void unuse_netscape_plugin_Plugin(JRIEnv* env) {
    unbindClass(env, PLUGIN_CLASS);
}

jref use_brindlemar_tavolin_TavolinPlugin(JRIEnv* env) {
    return bindClass(env, TAVOLIN_PLUGIN_CLASS);
}
void unuse_brindlemar_tavolin_TavolinPlugin(JRIEnv* env) {
    unbindClass(env, TAVOLIN_PLUGIN_CLASS);
}
jref register_brindlemar_tavolin_TavolinPlugin(JRIEnv* env) {
    return registerClass(env, TAVOLIN_PLUGIN_CLASS);
}
void unregister_brindlemar_tavolin_TavolinPlugin(JRIEnv* env) {
    unregisterClass(env, TAVOLIN_PLUGIN_CLASS);
}

jref use_brindlemar_tavolin_TavolinObserver(JRIEnv* env) {
    return bindClass(env, OBSERVER_CLASS);
}
void unuse_brindlemar_tavolin_TavolinObserver(JRIEnv* env) {
    unbindClass(env, OBSERVER_CLASS);
}
jref register_brindlemar_tavolin_TavolinObserver(JRIEnv* env) {
    return registerClass(env, OBSERVER_CLASS);
}
void unregister_brindlemar_tavolin_TavolinObserver(JRIEnv* env) {
    unregisterClass(env, OBSERVER_CLASS);
}

} // extern "C"

int32 pluginMemberID(int member) {
    return cachedID(PLUGIN_CLASS, member);
}

JRIMethodID observerMethodID(int method) {
    return cachedID(OBSERVER_CLASS, method);
}

JRIMethodID tavolinPluginMethodID(int index) {
    return cachedID(TAVOLIN_PLUGIN_CLASS, index);
}

const char* observerMethodName(int method) {
    return method >= 0 && method < OBSERVER_METHOD_COUNT ? observerMembers[method].name : "";
}
