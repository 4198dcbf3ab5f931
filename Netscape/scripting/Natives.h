// The 35 native methods of "brindlemar/tavolin/TavolinPlugin", in the order in
// which they are registered. Each takes the environment and the Java object
// the method was called on, then its Java arguments as one 32-bit value each:
// int, short and boolean as int32 (a short in the low 16 bits, a boolean in
// the low 8 bits), float as float, strings, arrays and objects as references.
// Results: int32 for int, int16 for short, NPBool for boolean, float, and a
// reference for a string. All are cdecl. Their stub forms, which take an
// argument block instead, are declared in Stubs.h.
#pragma once

#include "../plugin/jri.h"

extern "C" {
void native_brindlemar_tavolin_TavolinPlugin_GetVersion(JRIEnv* env, jref self, jref major, jref minor,
                                                        jref build);
void native_brindlemar_tavolin_TavolinPlugin_SetCounter(JRIEnv* env, jref self, jint counter, jint value);
void native_brindlemar_tavolin_TavolinPlugin_EnableGetMovementValues(JRIEnv* env, jref self, jint enable);
void native_brindlemar_tavolin_TavolinPlugin_Advise(JRIEnv* env, jref self, jref observer);
void native_brindlemar_tavolin_TavolinPlugin_EnableOnActivateEntity(JRIEnv* env, jref self, jint mode);
jint native_brindlemar_tavolin_TavolinPlugin_GetLongProperty(JRIEnv* env, jref self, jref object,
                                                             jref property);
float native_brindlemar_tavolin_TavolinPlugin_GetFloatProperty(JRIEnv* env, jref self, jref object,
                                                               jref property);
void native_brindlemar_tavolin_TavolinPlugin_SetEntityShowState(JRIEnv* env, jref self, jint entity,
                                                                jint show);
void native_brindlemar_tavolin_TavolinPlugin_SetViewpoint(JRIEnv* env, jref self, jint viewpoint);
jref native_brindlemar_tavolin_TavolinPlugin_GetWorld(JRIEnv* env, jref self);
void native_brindlemar_tavolin_TavolinPlugin_SetTrigger(JRIEnv* env, jref self, jref trigger, jint value);
void native_brindlemar_tavolin_TavolinPlugin_ModMarker(JRIEnv* env, jref self, jint marker, jint value);
int16 native_brindlemar_tavolin_TavolinPlugin_GetMarker(JRIEnv* env, jref self, jint marker);
void native_brindlemar_tavolin_TavolinPlugin_SetEntityName(JRIEnv* env, jref self, jint entity, jref name);
void native_brindlemar_tavolin_TavolinPlugin_SetStringProperty(JRIEnv* env, jref self, jref object,
                                                               jref property, jref value);
void native_brindlemar_tavolin_TavolinPlugin_SetBoolProperty(JRIEnv* env, jref self, jref object,
                                                             jref property, jint value);
void native_brindlemar_tavolin_TavolinPlugin_SetMovementValues(JRIEnv* env, jref self, jint value0,
                                                               jint value1, jint value2, jint value3,
                                                               jint value4, jint value5);
jint native_brindlemar_tavolin_TavolinPlugin_CreateEntity(JRIEnv* env, jref self, jref description);
void native_brindlemar_tavolin_TavolinPlugin_EnableOnViewpointMove(JRIEnv* env, jref self, jint enable);
void native_brindlemar_tavolin_TavolinPlugin_SetViewpointPosition(JRIEnv* env, jref self, jint x, jint y,
                                                                  jint z, float angle0, float angle1,
                                                                  float angle2);
void native_brindlemar_tavolin_TavolinPlugin_SetWorld(JRIEnv* env, jref self, jref url);
void native_brindlemar_tavolin_TavolinPlugin_SetMarker(JRIEnv* env, jref self, jint marker, jint value);
void native_brindlemar_tavolin_TavolinPlugin_ModCounter(JRIEnv* env, jref self, jint counter, jint value);
jint native_brindlemar_tavolin_TavolinPlugin_GetCounter(JRIEnv* env, jref self, jint counter);
void native_brindlemar_tavolin_TavolinPlugin_EnableMouse(JRIEnv* env, jref self, jint enable);
void native_brindlemar_tavolin_TavolinPlugin_SetEntityPosition(JRIEnv* env, jref self, jint entity, jint x,
                                                               jint y, jint z, float angle0, float angle1,
                                                               float angle2);
void native_brindlemar_tavolin_TavolinPlugin_DeleteEntity(JRIEnv* env, jref self, jint entity);
int16 native_brindlemar_tavolin_TavolinPlugin_GetTrigger(JRIEnv* env, jref self, jref trigger);
NPBool native_brindlemar_tavolin_TavolinPlugin_GetEntityShowState(JRIEnv* env, jref self, jint entity);
void native_brindlemar_tavolin_TavolinPlugin_SetLongProperty(JRIEnv* env, jref self, jref object,
                                                             jref property, jint value);
void native_brindlemar_tavolin_TavolinPlugin_SetFloatProperty(JRIEnv* env, jref self, jref object,
                                                              jref property, float value);
jref native_brindlemar_tavolin_TavolinPlugin_GetStringProperty(JRIEnv* env, jref self, jref object,
                                                               jref property);
NPBool native_brindlemar_tavolin_TavolinPlugin_GetBoolProperty(JRIEnv* env, jref self, jref object,
                                                               jref property);
void native_brindlemar_tavolin_TavolinPlugin_DoEntityGesture(JRIEnv* env, jref self, jint entity,
                                                             jint gesture);
void native_brindlemar_tavolin_TavolinPlugin_GetEntityPosition(JRIEnv* env, jref self, jint entity, jref x,
                                                               jref y, jref z, jref angle0, jref angle1,
                                                               jref angle2);
}
