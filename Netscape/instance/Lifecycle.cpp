// The browser's instance callbacks: one PluginInstance per embed, hung on the
// NPP's pdata from NPP_New to NPP_Destroy.
#include <new>

#include "../plugin/callbacks.h"
#include "PluginInstance.h"

namespace {

PluginInstance* instanceOf(NPP npp) {
    return npp ? static_cast<PluginInstance*>(npp->pdata) : nullptr;
}

} // namespace

NPError NPP_New(NPMIMEType, NPP instance, uint16, int16 argc, char* argn[], char* argv[], NPSavedData*) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    PluginInstance* plugin = new (std::nothrow) PluginInstance(instance);
    if (!plugin) return NPERR_OUT_OF_MEMORY_ERROR;
    instance->pdata = plugin;
    readTempFolder(plugin->tempDir);
    plugin->security.takeAttributes(argc, argn, argv);
    return NPERR_NO_ERROR;
}

NPError NPP_Destroy(NPP instance, NPSavedData**) {
    if (!instance) return NPERR_INVALID_INSTANCE_ERROR;
    if (PluginInstance* plugin = instanceOf(instance)) {
        // The observer's last event runs script, which may end the embed itself.
        InstanceGuard<PluginInstance> guard(plugin);
        plugin->closing = true;
        plugin->stopViewer();
        if (guard) delete plugin;
    }
    instance->pdata = nullptr;
    return NPERR_NO_ERROR;
}

NPError NPP_SetWindow(NPP instance, NPWindow* window) {
    PluginInstance* plugin = instanceOf(instance);
    if (!plugin || !window) return NPERR_INVALID_INSTANCE_ERROR;
    plugin->attachWindow(window);
    plugin->forgetStatusShown();
    return NPERR_NO_ERROR;
}
