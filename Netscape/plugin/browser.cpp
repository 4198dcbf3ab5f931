#include "browser.h"

#include <cstddef>

NPPluginFuncs* g_pluginTable;
NPNetscapeFuncs* g_browserTable;
int16 g_browserLevel;

namespace {

// Where the table's version field ends.
const size_t VERSION_END = offsetof(NPNetscapeFuncs, version) + sizeof(uint16);

// Whether the browser's table, by the size it gives itself, holds the bytes
// up to end. Nothing past its size is ever read: a browser's table may end
// right there, at the end of its memory.
bool tableHolds(size_t end) {
    return g_browserTable && g_browserTable->size >= end;
}

// The browser's minor API version, or -1 while no browser table is known (or
// it is too short to hold a version), so that every gate refuses before
// NP_Initialize and after NP_Shutdown.
int browserMinor() {
    return tableHolds(VERSION_END) ? (g_browserTable->version & 0xFF) : -1;
}

bool gateOpen(int minimumMinor) {
    return browserMinor() >= minimumMinor;
}

// The browser's entry of the given member, or null when no table is known
// or the size the browser gave does not cover the entry.
template <typename Entry> Entry entry(Entry NPNetscapeFuncs::*member) {
    const NPNetscapeFuncs probe = {};
    size_t end = static_cast<size_t>(reinterpret_cast<const char*>(&(probe.*member)) -
                                     reinterpret_cast<const char*>(&probe)) +
                 sizeof(Entry);
    return tableHolds(end) ? g_browserTable->*member : nullptr;
}

// A scripting entry of the browser's table: only from the minor version that
// brings them, and only where the table covers it.
template <typename Entry> Entry scriptingEntry(Entry NPNetscapeFuncs::*member) {
    return gateOpen(NP_SCRIPTING_MINOR_VERSION) ? entry(member) : nullptr;
}

} // namespace

bool browserCovers(size_t tableEnd) {
    return gateOpen(NP_SCRIPTING_MINOR_VERSION) && tableHolds(tableEnd);
}

int browserVersion() {
    return tableHolds(VERSION_END) ? g_browserTable->version : -1;
}

void NPN_Version(int* pluginMajor, int* pluginMinor, int* browserMajor, int* browserMinor) {
    int version = browserVersion() < 0 ? 0 : browserVersion();
    *pluginMajor = PLUGIN_API_MAJOR;
    *pluginMinor = PLUGIN_API_MINOR;
    *browserMajor = (version >> 8) & 0xFF;
    *browserMinor = version & 0xFF;
}

NPError NPN_GetURLNotify(NPP instance, const char* url, const char* target, void* notifyData) {
    NPN_GetURLNotifyProcPtr call = entry(&NPNetscapeFuncs::geturlnotify);
    if (!gateOpen(9) || !call) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    return call(instance, url, target, notifyData);
}

NPError NPN_GetURL(NPP instance, const char* url, const char* target) {
    NPN_GetURLProcPtr call = entry(&NPNetscapeFuncs::geturl);
    if (!call) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    return call(instance, url, target);
}

NPError NPN_PostURLNotify(NPP instance, const char* url, const char* target, uint32 len, const char* buf,
                          NPBool file, void* notifyData) {
    NPN_PostURLNotifyProcPtr call = entry(&NPNetscapeFuncs::posturlnotify);
    if (!gateOpen(9) || !call) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    return call(instance, url, target, len, buf, file, notifyData);
}

NPError NPN_PostURL(NPP instance, const char* url, const char* target, uint32 len, const char* buf,
                    NPBool file) {
    NPN_PostURLProcPtr call = entry(&NPNetscapeFuncs::posturl);
    if (!call) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    return call(instance, url, target, len, buf, file);
}

NPError NPN_RequestRead(NPStream* stream, NPByteRange* rangeList) {
    NPN_RequestReadProcPtr call = entry(&NPNetscapeFuncs::requestread);
    if (!call) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    return call(stream, rangeList);
}

NPError NPN_NewStream(NPP instance, NPMIMEType type, const char* target, NPStream** stream) {
    NPN_NewStreamProcPtr call = entry(&NPNetscapeFuncs::newstream);
    if (!gateOpen(8) || !call) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    return call(instance, type, target, stream);
}

int32 NPN_Write(NPP instance, NPStream* stream, int32 len, void* buffer) {
    NPN_WriteProcPtr call = entry(&NPNetscapeFuncs::write);
    if (!gateOpen(8) || !call) return -1;
    return call(instance, stream, len, buffer);
}

NPError NPN_DestroyStream(NPP instance, NPStream* stream, NPReason reason) {
    NPN_DestroyStreamProcPtr call = entry(&NPNetscapeFuncs::destroystream);
    if (!gateOpen(8) || !call) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    return call(instance, stream, reason);
}

void NPN_Status(NPP instance, const char* message) {
    if (NPN_StatusProcPtr call = entry(&NPNetscapeFuncs::status)) call(instance, message);
}

const char* NPN_UserAgent(NPP instance) {
    NPN_UserAgentProcPtr call = entry(&NPNetscapeFuncs::uagent);
    return call ? call(instance) : nullptr;
}

void* NPN_MemAlloc(uint32 size) {
    NPN_MemAllocProcPtr call = entry(&NPNetscapeFuncs::memalloc);
    return call ? call(size) : nullptr;
}

void NPN_MemFree(void* ptr) {
    if (NPN_MemFreeProcPtr call = entry(&NPNetscapeFuncs::memfree)) call(ptr);
}

void NPN_ReloadPlugins(NPBool reloadPages) {
    if (NPN_ReloadPluginsProcPtr call = entry(&NPNetscapeFuncs::reloadplugins)) call(reloadPages);
}

JRIEnv* NPN_GetJavaEnv() {
    NPN_GetJavaEnvProcPtr call = entry(&NPNetscapeFuncs::getJavaEnv);
    return call ? call() : nullptr;
}

jref NPN_GetJavaPeer(NPP instance) {
    NPN_GetJavaPeerProcPtr call = entry(&NPNetscapeFuncs::getJavaPeer);
    return call ? call(instance) : nullptr;
}

NPError NPN_GetValue(NPP instance, NPNVariable variable, void* value) {
    const NPNetscapeFuncs probe = {};
    size_t end = static_cast<size_t>(reinterpret_cast<const char*>(&probe.getvalue) -
                                     reinterpret_cast<const char*>(&probe)) +
                 sizeof probe.getvalue;
    NPN_GetValueProcPtr call = entry(&NPNetscapeFuncs::getvalue);
    if (!call || g_browserTable->size < end) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    return call(instance, variable, value);
}

NPIdentifier NPN_GetStringIdentifier(const NPUTF8* name) {
    NPN_GetStringIdentifierProcPtr call = scriptingEntry(&NPNetscapeFuncs::getstringidentifier);
    return call ? call(name) : nullptr;
}

NPIdentifier NPN_GetIntIdentifier(int32 intid) {
    NPN_GetIntIdentifierProcPtr call = scriptingEntry(&NPNetscapeFuncs::getintidentifier);
    return call ? call(intid) : nullptr;
}

bool NPN_IdentifierIsString(NPIdentifier identifier) {
    NPN_IdentifierIsStringProcPtr call = scriptingEntry(&NPNetscapeFuncs::identifierisstring);
    return call ? call(identifier) : false;
}

NPUTF8* NPN_UTF8FromIdentifier(NPIdentifier identifier) {
    NPN_UTF8FromIdentifierProcPtr call = scriptingEntry(&NPNetscapeFuncs::utf8fromidentifier);
    return call ? call(identifier) : nullptr;
}

NPObject* NPN_CreateObject(NPP instance, NPClass* aClass) {
    NPN_CreateObjectProcPtr call = scriptingEntry(&NPNetscapeFuncs::createobject);
    return call ? call(instance, aClass) : nullptr;
}

NPObject* NPN_RetainObject(NPObject* object) {
    NPN_RetainObjectProcPtr call = scriptingEntry(&NPNetscapeFuncs::retainobject);
    return call ? call(object) : nullptr;
}

void NPN_ReleaseObject(NPObject* object) {
    if (NPN_ReleaseObjectProcPtr call = scriptingEntry(&NPNetscapeFuncs::releaseobject)) call(object);
}

bool NPN_Invoke(NPP instance, NPObject* object, NPIdentifier methodName, const NPVariant* args,
                uint32 argCount, NPVariant* result) {
    NPN_InvokeProcPtr call = scriptingEntry(&NPNetscapeFuncs::invoke);
    return call ? call(instance, object, methodName, args, argCount, result) : false;
}

bool NPN_GetProperty(NPP instance, NPObject* object, NPIdentifier propertyName, NPVariant* result) {
    NPN_GetPropertyProcPtr call = scriptingEntry(&NPNetscapeFuncs::getproperty);
    return call ? call(instance, object, propertyName, result) : false;
}

bool NPN_SetProperty(NPP instance, NPObject* object, NPIdentifier propertyName, const NPVariant* value) {
    NPN_SetPropertyProcPtr call = scriptingEntry(&NPNetscapeFuncs::setproperty);
    return call ? call(instance, object, propertyName, value) : false;
}

void NPN_ReleaseVariantValue(NPVariant* variant) {
    if (NPN_ReleaseVariantValueProcPtr call = scriptingEntry(&NPNetscapeFuncs::releasevariantvalue))
        call(variant);
}

void NPN_SetException(NPObject* object, const NPUTF8* message) {
    if (NPN_SetExceptionProcPtr call = scriptingEntry(&NPNetscapeFuncs::setexception)) call(object, message);
}
