// The 35 scripting methods, each written once against ScriptCall and reached
// through both bridges: the JRI natives (Natives.cpp) and the embed's
// scriptable object (ScriptableObject.cpp).
#pragma once

#include "NativeList.h"
#include "ScriptCall.h"

#define SCRIPT_METHOD_DECLARATION(name, signature) void name(ScriptCall& call);

namespace scriptMethods {
TAVOLIN_NATIVES(SCRIPT_METHOD_DECLARATION)
}

#undef SCRIPT_METHOD_DECLARATION
