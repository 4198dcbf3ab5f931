// An embed of the plug-in in a process of its own, reading a URL while a
// test's embed reads one too, as a second browser (or the other plug-in of a
// 32-bit and a 64-bit browser) does in the same session. It opens a read,
// plays its viewer (the section named by the read id, made and kept), takes
// the first block, tells the test through the first named event, waits for
// the second, checks that its section still holds its own bytes, takes the
// second block and checks it too. Exits with its read id when its viewer saw
// only its own bytes, else with a READING_EMBED_ code.
// Usage: ReadingEmbed.exe READY-EVENT GO-EVENT
#include <windows.h>

#include <cstring>
#include <string>

#include "BrowserHost.h"
#include "HostWindow.h"
#include "ReadingEmbed.h"
#include "plugin/callbacks.h"
#include "viewer/Sections.h"

namespace {

const DWORD GO_PATIENCE_MS = 60000;
const char URL[] = "http://x/other.bin";

LRESULT sendAtom(HWND window, UINT message, const std::string& text, bool inLParam) {
    ATOM atom = GlobalAddAtomA(text.c_str());
    LRESULT result = inLParam ? SendMessageA(window, message, 0, atom) : SendMessageA(window, message, atom, 0);
    GlobalDeleteAtom(atom);
    return result;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) return READING_EMBED_USAGE;
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[1]);
    HANDLE go = OpenEventA(SYNCHRONIZE, FALSE, argv[2]);
    if (!ready || !go) return READING_EMBED_USAGE;

    BrowserHost host;
    NPPluginFuncs table = {};
    table.size = sizeof table;
    NP_GetEntryPoints(&table);
    NP_Initialize(&host.funcs);
    BrowserWindow browser;
    NPWindow window = browser.npWindow();
    _NPP npp = {};
    NPP_New(nullptr, &npp, NP_EMBED, 0, nullptr, nullptr, nullptr);
    NPP_SetWindow(&npp, &window);
    HWND plugin = browser.child.window;
    // The embed's world, whose origin its reads keep to; its stream stays open.
    NPStream world = {};
    world.url = "http://x/w.kvw";
    uint16 worldType = 0;
    NPP_NewStream(&npp, nullptr, &world, 0, &worldType);

    int result = READING_EMBED_NO_READ;
    int32 id = static_cast<int32>(sendAtom(plugin, PWM_URL_READ_OPEN, URL, false));
    NPStream stream = {};
    stream.url = URL;
    uint16 type = 0;
    if (id > 0 && !host.callsTo("geturlnotify").empty()) {
        stream.notifyData = host.callsTo("geturlnotify").back().notifyData;
        if (NPP_NewStream(&npp, nullptr, &stream, 0, &type) == NPERR_NO_ERROR) result = 0;
    }
    if (result == 0) {
        std::string bytes = readingBytes(READING_EMBED_FIRST, READING_EMBED_BYTES);
        NPP_Write(&npp, &stream, 0, static_cast<int32>(bytes.size()), const_cast<char*>(bytes.data()));
        SectionView section(UrlReadSectionName(static_cast<uint32_t>(id)).text, READING_EMBED_BLOCK);
        const std::string numbers = std::to_string(READING_EMBED_BLOCK) + " 1 " + std::to_string(id);
        char* view = static_cast<char*>(section.start());
        if (!view || sendAtom(plugin, PWM_URL_READ_BLOCK, numbers, true) != LRESULT(READING_EMBED_BLOCK)) {
            result = READING_EMBED_NO_BLOCK;
        } else {
            SetEvent(ready);
            if (WaitForSingleObject(go, GO_PATIENCE_MS) != WAIT_OBJECT_0)
                result = READING_EMBED_NOT_RELEASED;
            else if (std::string(view, READING_EMBED_BLOCK) != bytes.substr(0, READING_EMBED_BLOCK))
                result = READING_EMBED_BYTES_MIXED;
            else if (sendAtom(plugin, PWM_URL_READ_BLOCK, numbers, true) != LRESULT(READING_EMBED_BLOCK))
                result = READING_EMBED_NO_BLOCK;
            else if (std::string(view, READING_EMBED_BLOCK) != bytes.substr(READING_EMBED_BLOCK))
                result = READING_EMBED_BYTES_MIXED;
            else
                result = id;
        }
        NPP_DestroyStream(&npp, &stream, NPRES_DONE);
    }
    SetEvent(ready); // a failure says so at once
    NPP_Destroy(&npp, nullptr);
    NP_Shutdown();
    return result;
}
