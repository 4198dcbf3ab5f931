// A browser that crashes: it loads the plug-in library named as its only
// argument through its exports, starts one embed in a browser window,
// streams a world into it, waits until the viewer double has reported ready
// (the double's log, TAVOLIN_DOUBLE_LOG, says so), and then ends its own
// process at once, without NPP_Destroy or NP_Shutdown. Its windows vanish
// with it, and the viewer is left behind for the watchdog to close.
#include <fstream>
#include <string>

#include "BrowserHost.h"
#include "DoubleLog.h"
#include "DyingHost.h"
#include "HostWindow.h"

namespace {

typedef NPError(__stdcall* GetEntryPoints)(NPPluginFuncs*);
typedef NPError(__stdcall* Initialize)(NPNetscapeFuncs*);

char MIME_TYPE[] = "application/vnd.brindlemar.tavolin";
const DWORD READY_PATIENCE_MS = 20000;

// An export as a plain function pointer, to be cast to its real type.
void (*exported(HMODULE library, const char* name))() {
    return reinterpret_cast<void (*)()>(GetProcAddress(library, name));
}

bool viewerReported() {
    std::ifstream file(environmentText("TAVOLIN_DOUBLE_LOG"));
    for (std::string line; std::getline(file, line);)
        if (line == "viewer reported window") return true;
    return false;
}

// Dispatches messages, so that the plug-in window hears the viewer, until it has reported.
bool waitForViewer() {
    DWORD start = GetTickCount();
    while (!viewerReported()) {
        if (GetTickCount() - start > READY_PATIENCE_MS) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        pumpMessages();
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return DYING_HOST_FAILED_EXIT_CODE;
    HMODULE library = LoadLibraryA(argv[1]);
    if (!library) {
        logLine("host cannot load %s: %lu", argv[1], GetLastError());
        return DYING_HOST_FAILED_EXIT_CODE;
    }
    auto getEntryPoints = reinterpret_cast<GetEntryPoints>(exported(library, "NP_GetEntryPoints"));
    auto initialize = reinterpret_cast<Initialize>(exported(library, "NP_Initialize"));
    if (!getEntryPoints || !initialize) return DYING_HOST_FAILED_EXIT_CODE;

    BrowserHost host;
    NPPluginFuncs table = {};
    table.size = sizeof table;
    if (getEntryPoints(&table) != NPERR_NO_ERROR || initialize(&host.funcs) != NPERR_NO_ERROR)
        return DYING_HOST_FAILED_EXIT_CODE;

    BrowserWindow browser;
    NPWindow window = browser.npWindow();
    _NPP npp = {};
    if (table.newp(MIME_TYPE, &npp, NP_EMBED, 0, nullptr, nullptr, nullptr) != NPERR_NO_ERROR ||
        table.setwindow(&npp, &window) != NPERR_NO_ERROR)
        return DYING_HOST_FAILED_EXIT_CODE;
    logLine("host browser %ld plugin %ld", static_cast<long>(reinterpret_cast<INT_PTR>(browser.frame.window)),
            static_cast<long>(reinterpret_cast<INT_PTR>(browser.child.window)));

    std::string world = "KVW dying host world";
    NPStream stream = {};
    stream.url = "http://host/dying/world.kvw";
    stream.end = static_cast<uint32>(world.size());
    uint16 type = 0;
    if (table.newstream(&npp, MIME_TYPE, &stream, 0, &type) != NPERR_NO_ERROR)
        return DYING_HOST_FAILED_EXIT_CODE;
    table.write(&npp, &stream, 0, static_cast<int32>(world.size()), &world[0]);
    table.destroystream(&npp, &stream, NPRES_DONE);

    if (!waitForViewer()) return DYING_HOST_NO_VIEWER_EXIT_CODE;
    logLine("host dies");
    TerminateProcess(GetCurrentProcess(), DYING_HOST_DIED_EXIT_CODE);
    return DYING_HOST_DIED_EXIT_CODE;
}
