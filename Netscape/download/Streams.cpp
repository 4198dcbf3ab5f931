// The browser's stream callbacks. Streams are refused until the plug-in
// stores downloads: the browser then sends no data.
#include "../plugin/callbacks.h"

NPError NPP_NewStream(NPP instance, NPMIMEType, NPStream*, NPBool, uint16*) {
    if (!instance || !instance->pdata) return NPERR_INVALID_INSTANCE_ERROR;
    return NPERR_GENERIC_ERROR;
}

int32 NPP_Write(NPP, NPStream*, int32, int32, void*) {
    return -1;
}

NPError NPP_DestroyStream(NPP, NPStream*, NPReason) {
    return NPERR_INVALID_PARAM;
}

void NPP_URLNotify(NPP, const char*, NPReason, void*) {}
