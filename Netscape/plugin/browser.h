// Module-wide browser state and the wrappers through which every other part
// of the plug-in calls the browser. Each gated wrapper reads the browser's
// minor API version afresh and, when it is below the gate, answers its
// fallback without calling the browser.
#pragma once

#include "npapi.h"

// The plug-in declares NPAPI version 0.11.
const int PLUGIN_API_MAJOR = 0;
const int PLUGIN_API_MINOR = 11;

extern NPPluginFuncs* g_pluginTable;
extern NPNetscapeFuncs* g_browserTable;
extern int16 g_browserLevel;

void NPN_Version(int* pluginMajor, int* pluginMinor, int* browserMajor, int* browserMinor);
NPError NPN_GetURLNotify(NPP instance, const char* url, const char* target, void* notifyData);
NPError NPN_GetURL(NPP instance, const char* url, const char* target);
NPError NPN_PostURLNotify(NPP instance, const char* url, const char* target, uint32 len, const char* buf,
                          NPBool file, void* notifyData);
NPError NPN_PostURL(NPP instance, const char* url, const char* target, uint32 len, const char* buf,
                    NPBool file);
NPError NPN_RequestRead(NPStream* stream, NPByteRange* rangeList);
NPError NPN_NewStream(NPP instance, NPMIMEType type, const char* target, NPStream** stream);
int32 NPN_Write(NPP instance, NPStream* stream, int32 len, void* buffer);
NPError NPN_DestroyStream(NPP instance, NPStream* stream, NPReason reason);
void NPN_Status(NPP instance, const char* message);
const char* NPN_UserAgent(NPP instance);
void* NPN_MemAlloc(uint32 size);
void NPN_MemFree(void* ptr);
void NPN_ReloadPlugins(NPBool reloadPages);
JRIEnv* NPN_GetJavaEnv();
jref NPN_GetJavaPeer(NPP instance);
// Asks the browser for a value; refused (NPERR_INCOMPATIBLE_VERSION_ERROR)
// when its table is too short to hold the entry.
NPError NPN_GetValue(NPP instance, NPNVariable variable, void* value);

// The version field of the browser's table, or -1 without a table or when
// the table is too short to hold one.
int browserVersion();

// The scripting calls, gated on minor version 14 and on a browser table whose
// size covers the entry; refused, they answer null, false or nothing.
bool browserCovers(size_t tableEnd);
NPIdentifier NPN_GetStringIdentifier(const NPUTF8* name);
NPIdentifier NPN_GetIntIdentifier(int32 intid);
bool NPN_IdentifierIsString(NPIdentifier identifier);
NPUTF8* NPN_UTF8FromIdentifier(NPIdentifier identifier);
NPObject* NPN_CreateObject(NPP instance, NPClass* aClass);
NPObject* NPN_RetainObject(NPObject* object);
void NPN_ReleaseObject(NPObject* object);
bool NPN_Invoke(NPP instance, NPObject* object, NPIdentifier methodName, const NPVariant* args,
                uint32 argCount, NPVariant* result);
bool NPN_GetProperty(NPP instance, NPObject* object, NPIdentifier propertyName, NPVariant* result);
bool NPN_SetProperty(NPP instance, NPObject* object, NPIdentifier propertyName, const NPVariant* value);
void NPN_ReleaseVariantValue(NPVariant* variant);
void NPN_SetException(NPObject* object, const NPUTF8* message);
