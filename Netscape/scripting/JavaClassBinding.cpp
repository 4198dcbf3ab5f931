#include "JavaClassBinding.h"

#include "ClassGlue.h"

namespace {

const char* const CLASS_NOT_FOUND = "java/lang/ClassNotFoundException";

// The class of that name, or null with ClassNotFoundException raised and the
// name as its message.
jref findClassOrThrow(JRIEnv* env, const char* name) {
    jref found = jriFindClass(env, name);
    if (found) return found;
    // Without the exception class there is nothing to raise.
    jref exception = jriFindClass(env, CLASS_NOT_FOUND);
    if (exception) jriThrowNew(env, exception, name);
    return nullptr;
}

} // namespace

jref bindClass(JRIEnv* env, const JavaClassBinding& binding) {
    if (*binding.slot) return jriGetGlobalRef(env, *binding.slot);
    jref found = findClassOrThrow(env, binding.name);
    if (!found) return nullptr;
    // The answers are cached as given: a member the class lacks is not an error here.
    for (int i = 0; i < binding.memberCount; ++i) {
        const JavaMember& member = binding.members[i];
        binding.ids[i] = member.kind == JAVA_FIELD
                             ? jriGetFieldID(env, found, member.name, member.signature)
                             : jriGetMethodID(env, found, member.name, member.signature);
    }
    *binding.slot = jriNewGlobalRef(env, found);
    return found;
}

void unbindClass(JRIEnv* env, const JavaClassBinding& binding) {
    if (!*binding.slot) return;
    for (int i = 0; i < binding.memberCount; ++i)
        binding.ids[i] = JRI_UNBOUND_ID;
    jriDisposeGlobalRef(env, *binding.slot);
    *binding.slot = nullptr;
}

jref registerClass(JRIEnv* env, const JavaClassBinding& binding) {
    jref found = findClassOrThrow(env, binding.name);
    if (!found) return nullptr;
    jriRegisterNatives(env, found, binding.nativeTexts, binding.nativeFunctions);
    bindClass(env, binding);
    return found;
}

void unregisterClass(JRIEnv* env, const JavaClassBinding& binding) {
    // A class that cannot be found has no natives to unbind; its cache is
    // still forgotten.
    jref found = jriFindClass(env, binding.name);
    if (found) jriUnregisterNatives(env, found);
    unbindClass(env, binding);
}

int32 cachedID(const JavaClassBinding& binding, int index) {
    if (index < 0 || index >= binding.memberCount) return JRI_UNBOUND_ID;
    return binding.ids[index];
}
