// One Java class as the library binds it: its name, the fields and methods
// whose IDs it caches, its native methods, and the module-level class slot and
// ID cache that hold the binding. The glue of every class runs the same four
// steps on such a description.
#pragma once

#include "../plugin/jri.h"

enum JavaMemberKind { JAVA_FIELD, JAVA_METHOD };

struct JavaMember {
    JavaMemberKind kind;
    const char* name;
    const char* signature;
};

struct JavaClassBinding {
    const char* name; // with slashes, as FindClass takes it
    const JavaMember* members;
    int memberCount;
    // Parallel lists for RegisterNatives, each closed by a null entry; null
    // for a class that registers nothing.
    const char* const* nativeTexts;
    void* const* nativeFunctions;
    JRIGlobalRef* slot; // null while the class is not bound
    int32* ids;         // memberCount entries, JRI_UNBOUND_ID while not bound
};

// Finds the class, caches its member IDs in table order and keeps a global
// reference; a bound class answers through its global reference and looks up
// nothing. Null, with ClassNotFoundException raised, when the class is missing.
jref bindClass(JRIEnv* env, const JavaClassBinding& binding);
// Forgets the IDs and releases the global reference; nothing for an unbound class.
void unbindClass(JRIEnv* env, const JavaClassBinding& binding);
// Registers the class's natives, then binds it; answers the class as FindClass gave it.
jref registerClass(JRIEnv* env, const JavaClassBinding& binding);
// Unregisters the class's natives, then unbinds it.
void unregisterClass(JRIEnv* env, const JavaClassBinding& binding);
// The cache entry at index, or JRI_UNBOUND_ID for an index outside the cache.
int32 cachedID(const JavaClassBinding& binding, int index);
