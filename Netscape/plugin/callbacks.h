// The plug-in's NPAPI callbacks, installed into the browser's plug-in table
// by NP_GetEntryPoints and NP_Initialize, and the module callbacks that the
// entry points run.
#pragma once

#include "npapi.h"

// Instance callbacks.
NPError NPP_New(NPMIMEType type, NPP instance, uint16 mode, int16 argc, char* argn[], char* argv[],
                NPSavedData* saved);
NPError NPP_Destroy(NPP instance, NPSavedData** save);
NPError NPP_SetWindow(NPP instance, NPWindow* window);

// Stream callbacks.
NPError NPP_NewStream(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable, uint16* stype);
int32 NPP_Write(NPP instance, NPStream* stream, int32 offset, int32 len, void* buffer);
NPError NPP_DestroyStream(NPP instance, NPStream* stream, NPReason reason);
void NPP_URLNotify(NPP instance, const char* url, NPReason reason, void* notifyData);

// Scripting: the plug-in's name and description texts and the embed's
// scriptable object; the browser's values, which the plug-in refuses.
NPError NPP_GetValue(NPP instance, NPPVariable variable, void* value);
NPError NPP_SetValue(NPP instance, NPNVariable variable, void* value);

// Module callbacks and the callbacks that need no instance.
NPError NPP_Initialize();
void NPP_Shutdown();
jref NPP_GetJavaClass();
int32 NPP_WriteReady(NPP instance, NPStream* stream);
void NPP_StreamAsFile(NPP instance, NPStream* stream, const char* fname);
void NPP_Print(NPP instance, NPPrint* platformPrint);

// The NPP_WriteReady answer: the browser may always hand NPP_Write this many bytes.
const int32 WRITE_READY_BYTES = 0x0FFFFFFF;

// The plug-in table's version: NPAPI 0.11.
const uint16 PLUGIN_TABLE_VERSION = 11;

extern "C" {
NPError __stdcall NP_GetEntryPoints(NPPluginFuncs* pluginFuncs);
NPError __stdcall NP_Initialize(NPNetscapeFuncs* browserFuncs);
NPError __stdcall NP_Shutdown();
}
