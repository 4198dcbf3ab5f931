// The native methods as they answer while no viewer window is known: nothing
// is sent and each result is the neutral value the script gets then. The
// requests to the viewer arrive with the scripting methods.
#include "Natives.h"

extern "C" {

// Filling the three version arrays arrives with the scripting methods.
void native_brindlemar_tavolin_TavolinPlugin_GetVersion(JRIEnv*, jref, jref, jref, jref) {}

void native_brindlemar_tavolin_TavolinPlugin_SetCounter(JRIEnv*, jref, jint, jint) {}

void native_brindlemar_tavolin_TavolinPlugin_EnableGetMovementValues(JRIEnv*, jref, jint) {}

// Storing the observer arrives with the scripting methods.
void native_brindlemar_tavolin_TavolinPlugin_Advise(JRIEnv*, jref, jref) {}

void native_brindlemar_tavolin_TavolinPlugin_EnableOnActivateEntity(JRIEnv*, jref, jint) {}

jint native_brindlemar_tavolin_TavolinPlugin_GetLongProperty(JRIEnv*, jref, jref, jref) {
    return 0;
}

float native_brindlemar_tavolin_TavolinPlugin_GetFloatProperty(JRIEnv*, jref, jref, jref) {
    return 0.0f;
}

void native_brindlemar_tavolin_TavolinPlugin_SetEntityShowState(JRIEnv*, jref, jint, jint) {}

void native_brindlemar_tavolin_TavolinPlugin_SetViewpoint(JRIEnv*, jref, jint) {}

// The world's URL as a new string arrives with the scripting methods.
jref native_brindlemar_tavolin_TavolinPlugin_GetWorld(JRIEnv*, jref) {
    return nullptr;
}

void native_brindlemar_tavolin_TavolinPlugin_SetTrigger(JRIEnv*, jref, jref, jint) {}

void native_brindlemar_tavolin_TavolinPlugin_ModMarker(JRIEnv*, jref, jint, jint) {}

int16 native_brindlemar_tavolin_TavolinPlugin_GetMarker(JRIEnv*, jref, jint) {
    return 0;
}

void native_brindlemar_tavolin_TavolinPlugin_SetEntityName(JRIEnv*, jref, jint, jref) {}

void native_brindlemar_tavolin_TavolinPlugin_SetStringProperty(JRIEnv*, jref, jref, jref, jref) {}

void native_brindlemar_tavolin_TavolinPlugin_SetBoolProperty(JRIEnv*, jref, jref, jref, jint) {}

void native_brindlemar_tavolin_TavolinPlugin_SetMovementValues(JRIEnv*, jref, jint, jint, jint, jint, jint,
                                                               jint) {}

jint native_brindlemar_tavolin_TavolinPlugin_CreateEntity(JRIEnv*, jref, jref) {
    return -1;
}

void native_brindlemar_tavolin_TavolinPlugin_EnableOnViewpointMove(JRIEnv*, jref, jint) {}

void native_brindlemar_tavolin_TavolinPlugin_SetViewpointPosition(JRIEnv*, jref, jint, jint, jint, float,
                                                                  float, float) {}

// Stopping the viewer and requesting the new world arrive with the scripting methods.
void native_brindlemar_tavolin_TavolinPlugin_SetWorld(JRIEnv*, jref, jref) {}

void native_brindlemar_tavolin_TavolinPlugin_SetMarker(JRIEnv*, jref, jint, jint) {}

void native_brindlemar_tavolin_TavolinPlugin_ModCounter(JRIEnv*, jref, jint, jint) {}

jint native_brindlemar_tavolin_TavolinPlugin_GetCounter(JRIEnv*, jref, jint) {
    return 0;
}

void native_brindlemar_tavolin_TavolinPlugin_EnableMouse(JRIEnv*, jref, jint) {}

void native_brindlemar_tavolin_TavolinPlugin_SetEntityPosition(JRIEnv*, jref, jint, jint, jint, jint, float,
                                                               float, float) {}

void native_brindlemar_tavolin_TavolinPlugin_DeleteEntity(JRIEnv*, jref, jint) {}

int16 native_brindlemar_tavolin_TavolinPlugin_GetTrigger(JRIEnv*, jref, jref) {
    return 0;
}

NPBool native_brindlemar_tavolin_TavolinPlugin_GetEntityShowState(JRIEnv*, jref, jint) {
    return false;
}

void native_brindlemar_tavolin_TavolinPlugin_SetLongProperty(JRIEnv*, jref, jref, jref, jint) {}

void native_brindlemar_tavolin_TavolinPlugin_SetFloatProperty(JRIEnv*, jref, jref, jref, float) {}

// The empty string that a missing viewer gives arrives with the scripting methods.
jref native_brindlemar_tavolin_TavolinPlugin_GetStringProperty(JRIEnv*, jref, jref, jref) {
    return nullptr;
}

NPBool native_brindlemar_tavolin_TavolinPlugin_GetBoolProperty(JRIEnv*, jref, jref, jref) {
    return false;
}

void native_brindlemar_tavolin_TavolinPlugin_DoEntityGesture(JRIEnv*, jref, jint, jint) {}

void native_brindlemar_tavolin_TavolinPlugin_GetEntityPosition(JRIEnv*, jref, jint, jref, jref, jref, jref,
                                                               jref, jref) {}

} // extern "C"
