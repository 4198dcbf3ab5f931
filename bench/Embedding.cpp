// The plug-in module, its embeds and the browser's streams for the benchmarks.
#include <cstdio>

#include "Benchmarks.h"
#include "plugin/callbacks.h"
#include "viewer/programs.h"

namespace {

const char PLAIN_CLASS[] = "TavolinBenchPlain";

LRESULT CALLBACK plainProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message >= WM_USER || message == WM_COPYDATA) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

} // namespace

PlainWindow::PlainWindow() {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = plainProcedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = PLAIN_CLASS;
    RegisterClassA(&windowClass);
    window = CreateWindowExA(0, PLAIN_CLASS, "bench plain", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                             GetModuleHandleA(nullptr), nullptr);
}

PlainWindow::~PlainWindow() {
    if (window) DestroyWindow(window);
}

BenchModule::BenchModule() : host(PLUGIN_TABLE_VERSION) {
    // Every page of the run comes from the site its worlds and reads come
    // from, so that the plug-in asks the browser for them.
    host.answersDocumentOrigin = true;
    host.documentOrigin = BENCH_ORIGIN;
    NPPluginFuncs table = NPPluginFuncs();
    table.size = sizeof table;
    started = NP_GetEntryPoints(&table) == NPERR_NO_ERROR && NP_Initialize(&host.funcs) == NPERR_NO_ERROR;
}

BenchModule::~BenchModule() {
    if (started) NP_Shutdown();
}

BenchEmbed::BenchEmbed(const BrowserWindow& browser) : window(browser.npWindow()) {
    if (NPP_New(nullptr, &npp, NP_EMBED, 0, nullptr, nullptr, nullptr) != NPERR_NO_ERROR) return;
    NPP_SetWindow(&npp, &window);
    pumpMessages();
}

bool BenchEmbed::openWorld(const char* url) {
    world = NPStream();
    world.url = url;
    world.end = 1;
    uint16 type = 0;
    return live() && NPP_NewStream(&npp, nullptr, &world, 0, &type) == NPERR_NO_ERROR;
}

BenchEmbed::~BenchEmbed() {
    if (npp.pdata) NPP_Destroy(&npp, nullptr);
    pumpMessages();
}

bool feedStream(NPP npp, NPStream& stream, const char* url, void* notifyData, const std::vector<char>& bytes,
                unsigned long size, unsigned long block) {
    if (bytes.size() < size) return false;
    stream = NPStream();
    stream.url = url;
    stream.end = size;
    stream.notifyData = notifyData;
    uint16 type = 0;
    if (NPP_NewStream(npp, nullptr, &stream, 0, &type) != NPERR_NO_ERROR) return false;
    bool taken = true;
    char* data = const_cast<char*>(bytes.data());
    for (unsigned long at = 0; at < size; at += block) {
        int32 length = static_cast<int32>(size - at < block ? size - at : block);
        if (NPP_Write(npp, &stream, static_cast<int32>(at), length, data + at) != length) taken = false;
    }
    NPP_DestroyStream(npp, &stream, NPRES_DONE);
    if (notifyData) NPP_URLNotify(npp, url, NPRES_DONE, notifyData);
    return taken;
}

bool writeFile(const std::string& path, const std::vector<char>& bytes, unsigned long size,
               unsigned long block) {
    if (bytes.size() < size) return false;
    FILE* file = fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = true;
    for (unsigned long at = 0; at < size; at += block) {
        size_t length = size - at < block ? size - at : block;
        if (fwrite(bytes.data() + at, 1, length, file) != length) written = false;
    }
    return fclose(file) == 0 && written;
}

void installReferencePrograms() {
    char program[MAX_PATH];
    GetModuleFileNameA(nullptr, program, MAX_PATH);
    std::string folder(program);
    folder = folder.substr(0, folder.find_last_of('\\')) + "\\reference";
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, PRODUCT_REGISTRY_KEY "\\" PREFERENCES_SUBKEY, 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, INSTALL_PATH_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>(folder.size() + 1));
    RegCloseKey(key);
}
