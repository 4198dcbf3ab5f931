// The stub form of each of the 35 natives, for Java runtimes that call a
// native through an argument block: slot 0 holds the Java object, slots 1
// onwards the Java arguments in declaration order, one slot each. A
// stub reads each argument from its slot, calls the native and answers the
// address of slot 0 for a void method; otherwise it stores the result in
// slot 0 (int and references unchanged, short sign-extended, boolean as 1 or
// 0, float as its bit pattern) and answers the address of slot 1. All are
// cdecl and exported as Java_brindlemar_tavolin_TavolinPlugin_<method>_stub.
#pragma once

#include "../plugin/jri.h"
#include "NativeList.h"

#define TAVOLIN_DECLARE_STUB(name, signature)                                                                \
    JRISlot* Java_brindlemar_tavolin_TavolinPlugin_##name##_stub(JRISlot* arguments, JRIEnv* env);

extern "C" {
TAVOLIN_NATIVES(TAVOLIN_DECLARE_STUB)
}

#undef TAVOLIN_DECLARE_STUB
