// The Netscape Plug-in API as Windows browsers lay it out: the basic
// types, the instance, stream, window and print structures, the two function
// tables, and the error and reason codes. Written from the published field
// orders; every table entry uses the C calling convention.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t uint8;
typedef uint16_t uint16;
typedef uint32_t uint32;
typedef int16_t int16;
typedef int32_t int32;

typedef unsigned char NPBool;
typedef int16 NPError;
typedef int16 NPReason;
typedef char* NPMIMEType;

// The browser's Java environment and references (declared in jri.h).
struct JRIEnvInterface;
typedef const JRIEnvInterface* JRIEnv;
typedef void* jref;
typedef void* JRIGlobalRef;

enum : NPError {
    NPERR_NO_ERROR = 0,
    NPERR_GENERIC_ERROR = 1,
    NPERR_INVALID_INSTANCE_ERROR = 2,
    NPERR_INVALID_FUNCTABLE_ERROR = 3,
    NPERR_MODULE_LOAD_FAILED_ERROR = 4,
    NPERR_OUT_OF_MEMORY_ERROR = 5,
    NPERR_INVALID_PLUGIN_ERROR = 6,
    NPERR_INVALID_PLUGIN_DIR_ERROR = 7,
    NPERR_INCOMPATIBLE_VERSION_ERROR = 8,
    NPERR_INVALID_PARAM = 9,
    NPERR_INVALID_URL = 10,
    NPERR_FILE_NOT_FOUND = 11,
    NPERR_NO_DATA = 12,
    NPERR_STREAM_NOT_SEEKABLE = 13,
};

enum : NPReason {
    NPRES_DONE = 0,
    NPRES_NETWORK_ERR = 1,
    NPRES_USER_BREAK = 2,
};

// Stream types for NPP_NewStream's stype.
enum : uint16 {
    NP_NORMAL = 1,
    NP_SEEK = 2,
    NP_ASFILE = 3,
    NP_ASFILEONLY = 4,
};

// Instance modes for NPP_New and print modes for NPPrint.
enum : uint16 {
    NP_EMBED = 1,
    NP_FULL = 2,
};

struct _NPP {
    void* pdata; // the plug-in's instance
    void* ndata; // the browser's
};
typedef _NPP* NPP;

struct NPStream {
    void* pdata;
    void* ndata;
    const char* url;
    uint32 end;
    uint32 lastmodified;
    void* notifyData;
};

struct NPByteRange {
    int32 offset;
    uint32 length;
    NPByteRange* next;
};

struct NPSavedData {
    int32 len;
    void* buf;
};

struct NPRect {
    uint16 top;
    uint16 left;
    uint16 bottom;
    uint16 right;
};

typedef int32 NPWindowType;
enum : NPWindowType {
    NPWindowTypeWindow = 1,
    NPWindowTypeDrawable = 2,
};

struct NPWindow {
    void* window; // the HWND on Windows
    int32 x;
    int32 y;
    uint32 width;
    uint32 height;
    NPRect clipRect;
    NPWindowType type;
};

struct NPFullPrint {
    NPBool pluginPrinted;
    NPBool printOne;
    void* platformPrint;
};

struct NPEmbedPrint {
    NPWindow window;
    void* platformPrint;
};

struct NPPrint {
    uint16 mode;
    union {
        NPFullPrint fullPrint;
        NPEmbedPrint embedPrint;
    } print;
};

typedef int32 NPPVariable;
typedef int32 NPNVariable;

// What NPP_GetValue is asked for.
enum : NPPVariable {
    NPPVpluginNameString = 1,
    NPPVpluginDescriptionString = 2,
    NPPVpluginScriptableNPObject = 15,
};

// What NPN_GetValue is asked for.
enum : NPNVariable {
    NPNVWindowNPObject = 15, // the page's window object, retained for the caller
    NPNVDocumentOrigin = 22, // the page's origin as text, to be freed with NPN_MemFree
};

// The browser's scripting objects: identifiers for names and indexes, objects
// with a class of callbacks and a reference count, and the variants that
// carry values between scripts and the plug-in.
typedef char NPUTF8;
typedef void* NPIdentifier;

struct NPString {
    const NPUTF8* UTF8Characters; // not zero-terminated
    uint32 UTF8Length;            // in bytes
};

struct NPObject;

enum NPVariantType : int32 {
    NPVariantType_Void = 0,
    NPVariantType_Null = 1,
    NPVariantType_Bool = 2,
    NPVariantType_Int32 = 3,
    NPVariantType_Double = 4,
    NPVariantType_String = 5,
    NPVariantType_Object = 6,
};

struct NPVariant {
    NPVariantType type;
    union {
        bool boolValue;
        int32 intValue;
        double doubleValue;
        NPString stringValue;
        NPObject* objectValue;
    } value;
};

typedef NPObject* (*NPAllocateFunctionPtr)(NPP npp, struct NPClass* aClass);
typedef void (*NPDeallocateFunctionPtr)(NPObject* npobj);
typedef void (*NPInvalidateFunctionPtr)(NPObject* npobj);
typedef bool (*NPHasMethodFunctionPtr)(NPObject* npobj, NPIdentifier name);
typedef bool (*NPInvokeFunctionPtr)(NPObject* npobj, NPIdentifier name, const NPVariant* args,
                                    uint32 argCount, NPVariant* result);
typedef bool (*NPInvokeDefaultFunctionPtr)(NPObject* npobj, const NPVariant* args, uint32 argCount,
                                           NPVariant* result);
typedef bool (*NPHasPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name);
typedef bool (*NPGetPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name, NPVariant* result);
typedef bool (*NPSetPropertyFunctionPtr)(NPObject* npobj, NPIdentifier name, const NPVariant* value);
typedef bool (*NPRemovePropertyFunctionPtr)(NPObject* npobj, NPIdentifier name);
typedef bool (*NPEnumerationFunctionPtr)(NPObject* npobj, NPIdentifier** value, uint32* count);
typedef bool (*NPConstructFunctionPtr)(NPObject* npobj, const NPVariant* args, uint32 argCount,
                                       NPVariant* result);

// The class of struct version 3, with enumerate and construct.
const uint32 NP_CLASS_STRUCT_VERSION = 3;

struct NPClass {
    uint32 structVersion;
    NPAllocateFunctionPtr allocate;
    NPDeallocateFunctionPtr deallocate;
    NPInvalidateFunctionPtr invalidate;
    NPHasMethodFunctionPtr hasMethod;
    NPInvokeFunctionPtr invoke;
    NPInvokeDefaultFunctionPtr invokeDefault;
    NPHasPropertyFunctionPtr hasProperty;
    NPGetPropertyFunctionPtr getProperty;
    NPSetPropertyFunctionPtr setProperty;
    NPRemovePropertyFunctionPtr removeProperty;
    NPEnumerationFunctionPtr enumerate;
    NPConstructFunctionPtr construct;
};

struct NPObject {
    NPClass* _class;
    uint32 referenceCount;
};

// Plug-in callbacks, filled in by NP_GetEntryPoints.
typedef NPError (*NPP_NewProcPtr)(NPMIMEType, NPP, uint16 mode, int16 argc, char* argn[], char* argv[],
                                  NPSavedData*);
typedef NPError (*NPP_DestroyProcPtr)(NPP, NPSavedData**);
typedef NPError (*NPP_SetWindowProcPtr)(NPP, NPWindow*);
typedef NPError (*NPP_NewStreamProcPtr)(NPP, NPMIMEType, NPStream*, NPBool seekable, uint16* stype);
typedef NPError (*NPP_DestroyStreamProcPtr)(NPP, NPStream*, NPReason);
typedef void (*NPP_StreamAsFileProcPtr)(NPP, NPStream*, const char* fname);
typedef int32 (*NPP_WriteReadyProcPtr)(NPP, NPStream*);
typedef int32 (*NPP_WriteProcPtr)(NPP, NPStream*, int32 offset, int32 len, void* buffer);
typedef void (*NPP_PrintProcPtr)(NPP, NPPrint*);
typedef int16 (*NPP_HandleEventProcPtr)(NPP, void* event);
typedef void (*NPP_URLNotifyProcPtr)(NPP, const char* url, NPReason, void* notifyData);
typedef NPError (*NPP_GetValueProcPtr)(NPP, NPPVariable, void*);
typedef NPError (*NPP_SetValueProcPtr)(NPP, NPNVariable, void*);

struct NPPluginFuncs {
    uint16 size;
    uint16 version;
    NPP_NewProcPtr newp;
    NPP_DestroyProcPtr destroy;
    NPP_SetWindowProcPtr setwindow;
    NPP_NewStreamProcPtr newstream;
    NPP_DestroyStreamProcPtr destroystream;
    NPP_StreamAsFileProcPtr asfile;
    NPP_WriteReadyProcPtr writeready;
    NPP_WriteProcPtr write;
    NPP_PrintProcPtr print;
    NPP_HandleEventProcPtr event;
    NPP_URLNotifyProcPtr urlnotify;
    JRIGlobalRef javaClass;
    NPP_GetValueProcPtr getvalue;
    NPP_SetValueProcPtr setvalue;
};

// Browser calls, handed over by NP_Initialize.
typedef NPError (*NPN_GetURLProcPtr)(NPP, const char* url, const char* window);
typedef NPError (*NPN_PostURLProcPtr)(NPP, const char* url, const char* window, uint32 len, const char* buf,
                                      NPBool file);
typedef NPError (*NPN_RequestReadProcPtr)(NPStream*, NPByteRange*);
typedef NPError (*NPN_NewStreamProcPtr)(NPP, NPMIMEType, const char* window, NPStream**);
typedef int32 (*NPN_WriteProcPtr)(NPP, NPStream*, int32 len, void* buffer);
typedef NPError (*NPN_DestroyStreamProcPtr)(NPP, NPStream*, NPReason);
typedef void (*NPN_StatusProcPtr)(NPP, const char* message);
typedef const char* (*NPN_UserAgentProcPtr)(NPP);
typedef void* (*NPN_MemAllocProcPtr)(uint32 size);
typedef void (*NPN_MemFreeProcPtr)(void* ptr);
typedef uint32 (*NPN_MemFlushProcPtr)(uint32 size);
typedef void (*NPN_ReloadPluginsProcPtr)(NPBool reloadPages);
typedef JRIEnv* (*NPN_GetJavaEnvProcPtr)(void);
typedef jref (*NPN_GetJavaPeerProcPtr)(NPP);
typedef NPError (*NPN_GetURLNotifyProcPtr)(NPP, const char* url, const char* window, void* notifyData);
typedef NPError (*NPN_PostURLNotifyProcPtr)(NPP, const char* url, const char* window, uint32 len,
                                            const char* buf, NPBool file, void* notifyData);
typedef NPError (*NPN_GetValueProcPtr)(NPP, NPNVariable, void*);
typedef NPError (*NPN_SetValueProcPtr)(NPP, NPPVariable, void*);
typedef void (*NPN_InvalidateRectProcPtr)(NPP, NPRect* invalidRect);
typedef void (*NPN_InvalidateRegionProcPtr)(NPP, void* invalidRegion);
typedef void (*NPN_ForceRedrawProcPtr)(NPP);
typedef NPIdentifier (*NPN_GetStringIdentifierProcPtr)(const NPUTF8* name);
typedef void (*NPN_GetStringIdentifiersProcPtr)(const NPUTF8** names, int32 nameCount,
                                                NPIdentifier* identifiers);
typedef NPIdentifier (*NPN_GetIntIdentifierProcPtr)(int32 intid);
typedef bool (*NPN_IdentifierIsStringProcPtr)(NPIdentifier identifier);
typedef NPUTF8* (*NPN_UTF8FromIdentifierProcPtr)(NPIdentifier identifier);
typedef int32 (*NPN_IntFromIdentifierProcPtr)(NPIdentifier identifier);
typedef NPObject* (*NPN_CreateObjectProcPtr)(NPP, NPClass* aClass);
typedef NPObject* (*NPN_RetainObjectProcPtr)(NPObject* obj);
typedef void (*NPN_ReleaseObjectProcPtr)(NPObject* obj);
typedef bool (*NPN_InvokeProcPtr)(NPP, NPObject* obj, NPIdentifier methodName, const NPVariant* args,
                                  uint32 argCount, NPVariant* result);
typedef bool (*NPN_InvokeDefaultProcPtr)(NPP, NPObject* obj, const NPVariant* args, uint32 argCount,
                                         NPVariant* result);
typedef bool (*NPN_EvaluateProcPtr)(NPP, NPObject* obj, NPString* script, NPVariant* result);
typedef bool (*NPN_GetPropertyProcPtr)(NPP, NPObject* obj, NPIdentifier propertyName, NPVariant* result);
typedef bool (*NPN_SetPropertyProcPtr)(NPP, NPObject* obj, NPIdentifier propertyName, const NPVariant* value);
typedef bool (*NPN_RemovePropertyProcPtr)(NPP, NPObject* obj, NPIdentifier propertyName);
typedef bool (*NPN_HasPropertyProcPtr)(NPP, NPObject* obj, NPIdentifier propertyName);
typedef bool (*NPN_HasMethodProcPtr)(NPP, NPObject* obj, NPIdentifier methodName);
typedef void (*NPN_ReleaseVariantValueProcPtr)(NPVariant* variant);
typedef void (*NPN_SetExceptionProcPtr)(NPObject* obj, const NPUTF8* message);
typedef void (*NPN_PushPopupsEnabledStateProcPtr)(NPP, NPBool enabled);
typedef void (*NPN_PopPopupsEnabledStateProcPtr)(NPP);
typedef bool (*NPN_EnumerateProcPtr)(NPP, NPObject* obj, NPIdentifier** identifier, uint32* count);
typedef void (*NPN_PluginThreadAsyncCallProcPtr)(NPP, void (*func)(void*), void* userData);
typedef bool (*NPN_ConstructProcPtr)(NPP, NPObject* obj, const NPVariant* args, uint32 argCount,
                                     NPVariant* result);

struct NPNetscapeFuncs {
    uint16 size;
    uint16 version;
    NPN_GetURLProcPtr geturl;
    NPN_PostURLProcPtr posturl;
    NPN_RequestReadProcPtr requestread;
    NPN_NewStreamProcPtr newstream;
    NPN_WriteProcPtr write;
    NPN_DestroyStreamProcPtr destroystream;
    NPN_StatusProcPtr status;
    NPN_UserAgentProcPtr uagent;
    NPN_MemAllocProcPtr memalloc;
    NPN_MemFreeProcPtr memfree;
    NPN_MemFlushProcPtr memflush;
    NPN_ReloadPluginsProcPtr reloadplugins;
    NPN_GetJavaEnvProcPtr getJavaEnv;
    NPN_GetJavaPeerProcPtr getJavaPeer;
    NPN_GetURLNotifyProcPtr geturlnotify;
    NPN_PostURLNotifyProcPtr posturlnotify;
    NPN_GetValueProcPtr getvalue;
    NPN_SetValueProcPtr setvalue;
    NPN_InvalidateRectProcPtr invalidaterect;
    NPN_InvalidateRegionProcPtr invalidateregion;
    NPN_ForceRedrawProcPtr forceredraw;
    NPN_GetStringIdentifierProcPtr getstringidentifier;
    NPN_GetStringIdentifiersProcPtr getstringidentifiers;
    NPN_GetIntIdentifierProcPtr getintidentifier;
    NPN_IdentifierIsStringProcPtr identifierisstring;
    NPN_UTF8FromIdentifierProcPtr utf8fromidentifier;
    NPN_IntFromIdentifierProcPtr intfromidentifier;
    NPN_CreateObjectProcPtr createobject;
    NPN_RetainObjectProcPtr retainobject;
    NPN_ReleaseObjectProcPtr releaseobject;
    NPN_InvokeProcPtr invoke;
    NPN_InvokeDefaultProcPtr invokeDefault;
    NPN_EvaluateProcPtr evaluate;
    NPN_GetPropertyProcPtr getproperty;
    NPN_SetPropertyProcPtr setproperty;
    NPN_RemovePropertyProcPtr removeproperty;
    NPN_HasPropertyProcPtr hasproperty;
    NPN_HasMethodProcPtr hasmethod;
    NPN_ReleaseVariantValueProcPtr releasevariantvalue;
    NPN_SetExceptionProcPtr setexception;
    NPN_PushPopupsEnabledStateProcPtr pushpopupsenabledstate;
    NPN_PopPopupsEnabledStateProcPtr poppopupsenabledstate;
    NPN_EnumerateProcPtr enumerate;
    NPN_PluginThreadAsyncCallProcPtr pluginthreadasynccall;
    NPN_ConstructProcPtr construct;
};

// The first browser version whose table offers the scripting objects.
const int NP_SCRIPTING_MINOR_VERSION = 14;

// The layouts the plug-in and Windows browsers share, 32-bit and 64-bit
// alike: every pointer field is P bytes wide and P-aligned, and each function
// table puts its first entry at P, after the two 16-bit header fields.
const size_t NP_POINTER_SIZE = sizeof(void*);
static_assert(NP_POINTER_SIZE == 4 || NP_POINTER_SIZE == 8,
              "the plug-in is built for 32-bit or 64-bit Windows");
constexpr size_t npPointers(size_t count) {
    return count * NP_POINTER_SIZE;
}
static_assert(offsetof(_NPP, pdata) == 0 && offsetof(_NPP, ndata) == npPointers(1), "NPP layout");
static_assert(offsetof(NPStream, url) == npPointers(2) && offsetof(NPStream, end) == npPointers(3) &&
                  offsetof(NPStream, lastmodified) == npPointers(3) + 4 &&
                  offsetof(NPStream, notifyData) == npPointers(3) + 8 &&
                  sizeof(NPStream) == npPointers(4) + 8,
              "NPStream layout");
static_assert(offsetof(NPWindow, x) == npPointers(1) && offsetof(NPWindow, width) == npPointers(1) + 8 &&
                  offsetof(NPWindow, clipRect) == npPointers(1) + 16 &&
                  offsetof(NPWindow, type) == npPointers(1) + 24 && sizeof(NPWindow) == npPointers(2) + 24,
              "NPWindow layout");
static_assert(offsetof(NPRect, left) == 2 && offsetof(NPRect, right) == 6 && sizeof(NPRect) == 8,
              "NPRect layout");
static_assert(offsetof(NPPrint, print) == npPointers(1) && offsetof(NPFullPrint, printOne) == 1 &&
                  offsetof(NPFullPrint, platformPrint) == npPointers(1) &&
                  offsetof(NPEmbedPrint, platformPrint) == sizeof(NPWindow),
              "NPPrint layout");
static_assert(offsetof(NPPluginFuncs, version) == 2 && offsetof(NPPluginFuncs, newp) == npPointers(1) &&
                  offsetof(NPPluginFuncs, write) == npPointers(8) &&
                  offsetof(NPPluginFuncs, event) == npPointers(10) &&
                  offsetof(NPPluginFuncs, urlnotify) == npPointers(11) &&
                  offsetof(NPPluginFuncs, javaClass) == npPointers(12) &&
                  sizeof(NPPluginFuncs) == npPointers(15),
              "NPPluginFuncs layout");
static_assert(offsetof(NPNetscapeFuncs, version) == 2 && offsetof(NPNetscapeFuncs, geturl) == npPointers(1) &&
                  offsetof(NPNetscapeFuncs, destroystream) == npPointers(6) &&
                  offsetof(NPNetscapeFuncs, status) == npPointers(7) &&
                  offsetof(NPNetscapeFuncs, getJavaEnv) == npPointers(13) &&
                  offsetof(NPNetscapeFuncs, geturlnotify) == npPointers(15) &&
                  offsetof(NPNetscapeFuncs, setvalue) == npPointers(18),
              "NPNetscapeFuncs layout");
// The 32-bit figures as the published Windows layout gives them.
static_assert(NP_POINTER_SIZE == 8 ||
                  (sizeof(NPStream) == 24 && sizeof(NPWindow) == 32 && sizeof(NPPluginFuncs) == 60 &&
                   offsetof(NPNetscapeFuncs, invalidaterect) == 76),
              "32-bit layouts");
// The scripting layouts, the same field orders at either pointer width: the
// table entries follow size and version, a pointer apart; a variant's value
// lies after the type, aligned for the double.
static_assert(offsetof(NPNetscapeFuncs, getstringidentifier) == npPointers(22) &&
                  offsetof(NPNetscapeFuncs, createobject) == npPointers(28) &&
                  offsetof(NPNetscapeFuncs, setexception) == npPointers(40) &&
                  offsetof(NPNetscapeFuncs, construct) == npPointers(45),
              "NPNetscapeFuncs scripting entries");
static_assert(offsetof(NPPluginFuncs, getvalue) == npPointers(13) &&
                  offsetof(NPPluginFuncs, setvalue) == npPointers(14),
              "NPPluginFuncs scripting entries");
static_assert(offsetof(NPString, UTF8Length) == npPointers(1) && sizeof(NPString) == npPointers(2),
              "NPString layout");
static_assert(offsetof(NPVariant, value) == 8 && sizeof(NPVariant) == 8 + sizeof(NPString),
              "NPVariant layout");
static_assert(offsetof(NPObject, referenceCount) == npPointers(1) && sizeof(NPObject) == npPointers(2),
              "NPObject layout");
static_assert(offsetof(NPClass, allocate) == npPointers(1) &&
                  offsetof(NPClass, construct) == npPointers(12) && sizeof(NPClass) == npPointers(13),
              "NPClass layout");
