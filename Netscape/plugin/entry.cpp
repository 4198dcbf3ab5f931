// The library's entry points towards the browser, the module start and stop,
// and the callbacks that need no instance.
#include <windows.h>

#include "../instance/ThunkPool.h"
#include "../scripting/ClassGlue.h"
#include "browser.h"
#include "callbacks.h"
#include "jri.h"

namespace {

// The global reference to the scripting class that the plug-in table offers
// the browser, or null when no class can be had.
JRIGlobalRef scriptingClassReference() {
    jref scriptingClass = NPP_GetJavaClass();
    if (!scriptingClass) return nullptr;
    JRIEnv* env = NPN_GetJavaEnv();
    return env ? jriNewGlobalRef(env, scriptingClass) : nullptr;
}

// Whether the plug-in table the browser handed over reaches past the entry
// that ends at tableEnd.
bool pluginTableCovers(size_t tableEnd) {
    return g_pluginTable->size >= tableEnd;
}

} // namespace

extern "C" NPError __stdcall NP_GetEntryPoints(NPPluginFuncs* pluginFuncs) {
    if (!pluginFuncs) return NPERR_INVALID_FUNCTABLE_ERROR;
    // The browser's size field is left as it is.
    pluginFuncs->version = PLUGIN_TABLE_VERSION;
    pluginFuncs->newp = NPP_New;
    pluginFuncs->destroy = NPP_Destroy;
    pluginFuncs->setwindow = NPP_SetWindow;
    pluginFuncs->newstream = NPP_NewStream;
    pluginFuncs->destroystream = NPP_DestroyStream;
    pluginFuncs->asfile = NPP_StreamAsFile;
    pluginFuncs->writeready = NPP_WriteReady;
    pluginFuncs->write = NPP_Write;
    pluginFuncs->print = NPP_Print;
    pluginFuncs->event = nullptr;
    g_pluginTable = pluginFuncs;
    return NPERR_NO_ERROR;
}

extern "C" NPError __stdcall NP_Initialize(NPNetscapeFuncs* browserFuncs) {
    if (!browserFuncs) return NPERR_INVALID_FUNCTABLE_ERROR;
    // Kept before the version test, so it stays stored when the test fails.
    g_browserTable = browserFuncs;
    // A table too short to hold its own version is no table of a browser.
    int version = browserVersion();
    if (version < 0) return NPERR_INVALID_FUNCTABLE_ERROR;
    if ((version >> 8) != 0) return NPERR_INCOMPATIBLE_VERSION_ERROR;
    // A browser that skipped NP_GetEntryPoints has given no table to extend.
    if ((version & 0xFF) >= 9 && g_pluginTable) {
        g_pluginTable->urlnotify = NPP_URLNotify;
        g_pluginTable->javaClass = scriptingClassReference();
    }
    // A browser with the scripting objects asks the plug-in for its object
    // through getvalue, each entry written only where the browser's table has room.
    if (browserCovers(offsetof(NPNetscapeFuncs, setexception) + sizeof(NPN_SetExceptionProcPtr)) &&
        g_pluginTable) {
        if (pluginTableCovers(offsetof(NPPluginFuncs, getvalue) + sizeof(NPP_GetValueProcPtr)))
            g_pluginTable->getvalue = NPP_GetValue;
        if (pluginTableCovers(offsetof(NPPluginFuncs, setvalue) + sizeof(NPP_SetValueProcPtr)))
            g_pluginTable->setvalue = NPP_SetValue;
    }
    return NPP_Initialize();
}

extern "C" NPError __stdcall NP_Shutdown() {
    NPP_Shutdown();
    g_browserTable = nullptr;
    // Browsers unload idle plug-ins and load them again: the windows' entries
    // go with the module instead of staying behind at each load.
    releaseIdleThunkBlocks();
    return NPERR_NO_ERROR;
}

NPError NPP_Initialize() {
    int pluginMajor, pluginMinor, browserMajor, browserMinor;
    NPN_Version(&pluginMajor, &pluginMinor, &browserMajor, &browserMinor);
    if (browserMajor != 0)
        g_browserLevel = 4;
    else if (browserMinor == 6)
        g_browserLevel = 2;
    else if (browserMinor == 9)
        g_browserLevel = 3;
    else
        g_browserLevel = 4;
    return NPERR_NO_ERROR;
}

jref NPP_GetJavaClass() {
    JRIEnv* env = NPN_GetJavaEnv();
    if (!env) return nullptr;
    // A class that cannot be found leaves its exception pending and the
    // others are bound all the same; only the scripting class is answered.
    use_netscape_plugin_Plugin(env);
    use_brindlemar_tavolin_TavolinObserver(env);
    return use_brindlemar_tavolin_TavolinPlugin(env);
}

void NPP_Shutdown() {
    JRIEnv* env = NPN_GetJavaEnv();
    if (!env) return;
    // The reverse of the binding order; a class never bound is passed over.
    unuse_brindlemar_tavolin_TavolinPlugin(env);
    unuse_brindlemar_tavolin_TavolinObserver(env);
    unuse_netscape_plugin_Plugin(env);
}

NPError NPP_SetValue(NPP, NPNVariable, void*) {
    return NPERR_GENERIC_ERROR; // the browser has nothing to tell the plug-in
}

int32 NPP_WriteReady(NPP, NPStream*) {
    return WRITE_READY_BYTES;
}

void NPP_StreamAsFile(NPP, NPStream*, const char*) {}

void NPP_Print(NPP instance, NPPrint* platformPrint) {
    if (!instance || !platformPrint) return;
    // Full-page printing is left to the browser; an embedded world prints nothing.
    if (platformPrint->mode == NP_FULL) platformPrint->print.fullPrint.pluginPrinted = false;
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
    // Unloaded without NP_Shutdown (not at the process's end, when nothing
    // needs giving back): the entries go all the same when no window uses them.
    if (reason == DLL_PROCESS_DETACH && !reserved) releaseIdleThunkBlocks();
    return TRUE;
}
