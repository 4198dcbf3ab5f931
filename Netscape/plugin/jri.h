// The browser's Java Runtime Interface as the plug-in uses it. An environment
// handle points to a pointer to a table of functions; slot n holds operation
// n, and every call passes the environment, the operation number and then the
// operation's own arguments (all cdecl). The int-returning method call sits in
// slot 36 but is passed operation number 21.
#pragma once

#include "npapi.h"

typedef int32 jint;
typedef int32 JRIMethodID;
typedef int32 JRIFieldID;
// One slot of a native's argument block: one Java argument each, as wide as
// a reference (32 bits in a 32-bit process, 64 in a 64-bit one).
typedef intptr_t JRISlot;

// Slot numbers of the operations the plug-in calls, and the operation number
// each is passed.
enum JRIOperation : jint {
    JRI_FindClass = 4,
    JRI_ThrowNew = 6,
    JRI_NewGlobalRef = 10,
    JRI_DisposeGlobalRef = 11,
    JRI_GetGlobalRef = 12,
    JRI_GetMethodID = 20,
    JRI_CallMethod = 21,
    JRI_CallMethodInt_slot = 36,
    JRI_CallMethodInt_op = 21,
    JRI_GetFieldID = 48,
    JRI_NewStringUTF = 118,
    JRI_GetStringUTFChars = 120,
    JRI_GetScalarArrayElements = 123,
    JRI_RegisterNatives = 128,
    JRI_UnregisterNatives = 129,
};

// Enough slots for every operation above; a browser's table may be longer.
const int JRI_SLOT_COUNT = 130;

typedef void (*JRIGenericFunction)();

struct JRIEnvInterface {
    JRIGenericFunction slot[JRI_SLOT_COUNT];
};

// Typed views of the slots.
typedef jref (*JRI_FindClass_t)(JRIEnv*, jint op, const char* name);
typedef void (*JRI_ThrowNew_t)(JRIEnv*, jint op, jref clazz, const char* message);
typedef JRIGlobalRef (*JRI_NewGlobalRef_t)(JRIEnv*, jint op, jref ref);
typedef void (*JRI_DisposeGlobalRef_t)(JRIEnv*, jint op, JRIGlobalRef ref);
typedef jref (*JRI_GetGlobalRef_t)(JRIEnv*, jint op, JRIGlobalRef ref);
typedef JRIMethodID (*JRI_GetMethodID_t)(JRIEnv*, jint op, jref clazz, const char* name, const char* sig);
typedef void* (*JRI_CallMethod_t)(JRIEnv*, jint op, jref obj, JRIMethodID method, ...);
typedef jint (*JRI_CallMethodInt_t)(JRIEnv*, jint op, jref obj, JRIMethodID method, ...);
typedef JRIFieldID (*JRI_GetFieldID_t)(JRIEnv*, jint op, jref clazz, const char* name, const char* sig);
typedef jref (*JRI_NewStringUTF_t)(JRIEnv*, jint op, const char* bytes, jint length);
typedef const char* (*JRI_GetStringUTFChars_t)(JRIEnv*, jint op, jref string);
typedef void* (*JRI_GetScalarArrayElements_t)(JRIEnv*, jint op, jref array);
// Both lists end with a null entry; the environment only reads them.
typedef void (*JRI_RegisterNatives_t)(JRIEnv*, jint op, jref clazz, const char* const* nameAndSigs,
                                      void* const* natives);
typedef void (*JRI_UnregisterNatives_t)(JRIEnv*, jint op, jref clazz);

template <typename Function> inline Function jriSlot(JRIEnv* env, int slot) {
    return reinterpret_cast<Function>((*env)->slot[slot]);
}

inline jref jriFindClass(JRIEnv* env, const char* name) {
    return jriSlot<JRI_FindClass_t>(env, JRI_FindClass)(env, JRI_FindClass, name);
}
inline void jriThrowNew(JRIEnv* env, jref clazz, const char* message) {
    jriSlot<JRI_ThrowNew_t>(env, JRI_ThrowNew)(env, JRI_ThrowNew, clazz, message);
}
inline JRIGlobalRef jriNewGlobalRef(JRIEnv* env, jref ref) {
    return jriSlot<JRI_NewGlobalRef_t>(env, JRI_NewGlobalRef)(env, JRI_NewGlobalRef, ref);
}
inline void jriDisposeGlobalRef(JRIEnv* env, JRIGlobalRef ref) {
    jriSlot<JRI_DisposeGlobalRef_t>(env, JRI_DisposeGlobalRef)(env, JRI_DisposeGlobalRef, ref);
}
inline jref jriGetGlobalRef(JRIEnv* env, JRIGlobalRef ref) {
    return jriSlot<JRI_GetGlobalRef_t>(env, JRI_GetGlobalRef)(env, JRI_GetGlobalRef, ref);
}
inline JRIMethodID jriGetMethodID(JRIEnv* env, jref clazz, const char* name, const char* sig) {
    return jriSlot<JRI_GetMethodID_t>(env, JRI_GetMethodID)(env, JRI_GetMethodID, clazz, name, sig);
}
inline JRIFieldID jriGetFieldID(JRIEnv* env, jref clazz, const char* name, const char* sig) {
    return jriSlot<JRI_GetFieldID_t>(env, JRI_GetFieldID)(env, JRI_GetFieldID, clazz, name, sig);
}
inline jint jriCallMethodInt(JRIEnv* env, jref obj, JRIMethodID method) {
    return jriSlot<JRI_CallMethodInt_t>(env, JRI_CallMethodInt_slot)(env, JRI_CallMethodInt_op, obj, method);
}
inline jref jriNewStringUTF(JRIEnv* env, const char* bytes, jint length) {
    return jriSlot<JRI_NewStringUTF_t>(env, JRI_NewStringUTF)(env, JRI_NewStringUTF, bytes, length);
}
inline const char* jriGetStringUTFChars(JRIEnv* env, jref string) {
    return jriSlot<JRI_GetStringUTFChars_t>(env, JRI_GetStringUTFChars)(env, JRI_GetStringUTFChars, string);
}
inline void* jriGetScalarArrayElements(JRIEnv* env, jref array) {
    return jriSlot<JRI_GetScalarArrayElements_t>(env, JRI_GetScalarArrayElements)(
        env, JRI_GetScalarArrayElements, array);
}
inline void jriRegisterNatives(JRIEnv* env, jref clazz, const char* const* nameAndSigs,
                               void* const* natives) {
    jriSlot<JRI_RegisterNatives_t>(env, JRI_RegisterNatives)(env, JRI_RegisterNatives, clazz, nameAndSigs,
                                                             natives);
}
inline void jriUnregisterNatives(JRIEnv* env, jref clazz) {
    jriSlot<JRI_UnregisterNatives_t>(env, JRI_UnregisterNatives)(env, JRI_UnregisterNatives, clazz);
}
// CallMethod is variadic: its callers pass the Java arguments after the ID,
// floats promoted to double as C variadic calls do.
template <typename... Args>
inline void jriCallMethod(JRIEnv* env, jref obj, JRIMethodID method, Args... args) {
    jriSlot<JRI_CallMethod_t>(env, JRI_CallMethod)(env, JRI_CallMethod, obj, method, args...);
}
// The same for a method that answers an object reference.
template <typename... Args>
inline jref jriCallObjectMethod(JRIEnv* env, jref obj, JRIMethodID method, Args... args) {
    return static_cast<jref>(
        jriSlot<JRI_CallMethod_t>(env, JRI_CallMethod)(env, JRI_CallMethod, obj, method, args...));
}
