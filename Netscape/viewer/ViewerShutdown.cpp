// Giving a world up: the world download is abandoned and the instance goes
// back to its starting point.
#include "../instance/PluginInstance.h"
#include "../plugin/browser.h"

void PluginInstance::stopViewer() {
    state = STATE_LOADING;
    if (worldRecord) {
        if (worldRecord->stream) NPN_DestroyStream(npp, worldRecord->stream, NPRES_USER_BREAK);
        delete worldRecord;
        worldRecord = nullptr;
    }
    resetState();
}
