// The built NPTAVOLIN.dll as a browser sees it: a DLL of the test program's
// architecture (PE32 for x86, PE32+ for x86-64) importing only system DLLs,
// its exports under their plain names (entry points, class glue, both forms
// of every native), its version resource, and one embed's life through the
// exported entry points.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "BrowserHost.h"
#include "HostWindow.h"
#include "JriEnvironment.h"
#include "TestFolder.h"
#include "plugin/npapi.h"
#include "viewer/protocol.h"

namespace {

typedef NPError(__stdcall* GetEntryPointsFunction)(NPPluginFuncs*);
typedef NPError(__stdcall* InitializeFunction)(NPNetscapeFuncs*);
typedef NPError(__stdcall* ShutdownFunction)();

const char* const LIBRARY = "NPTAVOLIN.dll";

// The scripting class's native methods, each exported in two forms.
// clang-format off
const char* const SCRIPTING_METHODS[] = {
    "GetVersion", "SetCounter", "EnableGetMovementValues", "Advise", "EnableOnActivateEntity",
    "GetLongProperty", "GetFloatProperty", "SetEntityShowState", "SetViewpoint", "GetWorld", "SetTrigger",
    "ModMarker", "GetMarker", "SetEntityName", "SetStringProperty", "SetBoolProperty", "SetMovementValues",
    "CreateEntity", "EnableOnViewpointMove", "SetViewpointPosition", "SetWorld", "SetMarker", "ModCounter",
    "GetCounter", "EnableMouse", "SetEntityPosition", "DeleteEntity", "GetTrigger", "GetEntityShowState",
    "SetLongProperty", "SetFloatProperty", "GetStringProperty", "GetBoolProperty", "DoEntityGesture",
    "GetEntityPosition",
};
// clang-format on
static_assert(sizeof SCRIPTING_METHODS / sizeof SCRIPTING_METHODS[0] == 35, "35 natives");

std::string libraryPath() {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of('\\') + 1) + LIBRARY;
}

class Library {
  public:
    Library() : module(LoadLibraryA(libraryPath().c_str())) {}
    ~Library() {
        if (module) FreeLibrary(module);
    }
    template <typename Function> Function get(const char* name) const {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
    HMODULE module;
};

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// One embed through the plug-in's table: shown in a browser window, which
// the plug-in hooks, and destroyed, which gives the window back.
void showOneEmbed(const NPPluginFuncs& table) {
    BrowserWindow browser(400, 300);
    WNDPROC browserProcedure =
        reinterpret_cast<WNDPROC>(GetWindowLongPtrA(browser.child.window, GWLP_WNDPROC));
    _NPP npp = {};
    ASSERT_EQ(NPERR_NO_ERROR, table.newp(const_cast<char*>("application/vnd.brindlemar.tavolin"), &npp,
                                         NP_EMBED, 0, nullptr, nullptr, nullptr));
    ASSERT_NE(nullptr, npp.pdata);
    NPWindow window = browser.npWindow();
    EXPECT_EQ(NPERR_NO_ERROR, table.setwindow(&npp, &window));
    EXPECT_NE(browserProcedure,
              reinterpret_cast<WNDPROC>(GetWindowLongPtrA(browser.child.window, GWLP_WNDPROC)))
        << "the plug-in hooks the window it is given";
    EXPECT_EQ(0x0FFFFFFF, table.writeready(&npp, nullptr));
    EXPECT_EQ(NPERR_NO_ERROR, table.destroy(&npp, nullptr));
    EXPECT_EQ(nullptr, npp.pdata);
    EXPECT_EQ(browserProcedure,
              reinterpret_cast<WNDPROC>(GetWindowLongPtrA(browser.child.window, GWLP_WNDPROC)))
        << "destroying the embed gives the window its procedure back";
}

} // namespace

TEST(Module, IsADllOfTheBrowsersArchitectureImportingOnlySystemDlls) {
#ifdef _WIN64
    const WORD machine = IMAGE_FILE_MACHINE_AMD64, magic = IMAGE_NT_OPTIONAL_HDR64_MAGIC;
#else
    const WORD machine = IMAGE_FILE_MACHINE_I386, magic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
#endif
    Library library;
    ASSERT_NE(nullptr, library.module) << libraryPath();
    auto* base = reinterpret_cast<const unsigned char*>(library.module);
    auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    EXPECT_EQ(IMAGE_NT_SIGNATURE, nt->Signature);
    EXPECT_EQ(machine, nt->FileHeader.Machine);
    EXPECT_TRUE(nt->FileHeader.Characteristics & IMAGE_FILE_DLL);
    EXPECT_EQ(magic, nt->OptionalHeader.Magic);

    const std::vector<std::string> system = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll",
                                             "msvcrt.dll"};
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    ASSERT_NE(0u, imports.VirtualAddress);
    int count = 0;
    for (auto* entry = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         entry->Name; ++entry, ++count) {
        std::string name = lower(reinterpret_cast<const char*>(base + entry->Name));
        EXPECT_NE(system.end(), std::find(system.begin(), system.end(), name)) << "imports " << name;
    }
    EXPECT_GT(count, 0);
}

TEST(Module, ExportsThePlainEntryPointNames) {
    Library library;
    ASSERT_NE(nullptr, library.module);
    for (const char* name : {"NP_GetEntryPoints", "NP_Initialize", "NP_Shutdown"})
        EXPECT_NE(nullptr, library.get<FARPROC>(name)) << name;
    // The Java class glue, cdecl and so without decoration.
    for (const char* name :
         {"use_netscape_plugin_Plugin", "unuse_netscape_plugin_Plugin",
          "use_brindlemar_tavolin_TavolinPlugin", "unuse_brindlemar_tavolin_TavolinPlugin",
          "register_brindlemar_tavolin_TavolinPlugin", "unregister_brindlemar_tavolin_TavolinPlugin",
          "use_brindlemar_tavolin_TavolinObserver", "unuse_brindlemar_tavolin_TavolinObserver",
          "register_brindlemar_tavolin_TavolinObserver", "unregister_brindlemar_tavolin_TavolinObserver"})
        EXPECT_NE(nullptr, library.get<FARPROC>(name)) << name;
    // Both forms of each of the scripting class's natives, cdecl and so
    // without decoration, and two different functions.
    for (const char* method : SCRIPTING_METHODS) {
        std::string native = std::string("native_brindlemar_tavolin_TavolinPlugin_") + method;
        std::string stub = std::string("Java_brindlemar_tavolin_TavolinPlugin_") + method + "_stub";
        FARPROC nativeAddress = library.get<FARPROC>(native.c_str());
        FARPROC stubAddress = library.get<FARPROC>(stub.c_str());
        EXPECT_NE(nullptr, nativeAddress) << native;
        EXPECT_NE(nullptr, stubAddress) << stub;
        EXPECT_NE(nativeAddress, stubAddress) << method;
    }
}

#ifndef _WIN64
// The 32-bit __stdcall entry points' symbols carry the size of their
// arguments; only the plain names are exported. (64-bit code has one calling
// convention and no such decoration to leave out.)
TEST(Module, EntryPointsLeaveOutTheir32BitStdcallDecoration) {
    Library library;
    ASSERT_NE(nullptr, library.module);
    for (const char* name :
         {"NP_GetEntryPoints@4", "_NP_GetEntryPoints@4", "NP_Initialize@4", "NP_Shutdown@0"})
        EXPECT_EQ(nullptr, library.get<FARPROC>(name)) << "decorated name exported: " << name;
}
#endif

TEST(Module, ExportedNativeFormsOfGetVersionFillTheArrays) {
    typedef void (*GetVersionNative)(JRIEnv*, jref, jref, jref, jref);
    Library library;
    ASSERT_NE(nullptr, library.module);
    auto native = library.get<GetVersionNative>("native_brindlemar_tavolin_TavolinPlugin_GetVersion");
    auto stub =
        library.get<JriEnvironment::StubFunction>("Java_brindlemar_tavolin_TavolinPlugin_GetVersion_stub");
    ASSERT_TRUE(native && stub);
    JriEnvironment jri;
    jref object = jri.newPluginObject(nullptr);

    const std::vector<std::vector<int32>> version = {{5}, {71}, {5110}};
    for (bool throughStub : {false, true}) {
        SCOPED_TRACE(throughStub ? "stub form" : "native form");
        jref arrays[3] = {jri.newIntArray({0}), jri.newIntArray({0}), jri.newIntArray({0})};
        if (throughStub) {
            JriEnvironment::StubCall made = jri.callStub(
                stub, object, {javaArray(arrays[0]), javaArray(arrays[1]), javaArray(arrays[2])});
            EXPECT_EQ(0, made.answeredSlot) << "a void method answers slot 0";
        } else {
            native(jri.env(), object, arrays[0], arrays[1], arrays[2]);
        }
        EXPECT_EQ(version, (std::vector<std::vector<int32>>{jri.intArray(arrays[0]), jri.intArray(arrays[1]),
                                                            jri.intArray(arrays[2])}));
    }
    for (const std::string& fault : jri.faults)
        ADD_FAILURE() << fault;
}

TEST(Module, VersionResourceRegistersThePlugin) {
    std::string path = libraryPath();
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(VS_FFI_SIGNATURE, fixed->dwSignature);
    EXPECT_EQ(MAKELONG(71, 5), fixed->dwFileVersionMS);
    EXPECT_EQ(MAKELONG(5110, 0), fixed->dwFileVersionLS);
    EXPECT_EQ(MAKELONG(71, 5), fixed->dwProductVersionMS);
    EXPECT_EQ(MAKELONG(5110, 0), fixed->dwProductVersionLS);
    EXPECT_EQ(static_cast<DWORD>(VOS__WINDOWS32), fixed->dwFileOS);
    EXPECT_EQ(static_cast<DWORD>(VFT_DLL), fixed->dwFileType);

    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueA(info.data(), "\\VarFileInfo\\Translation",
                               reinterpret_cast<void**>(&translation), &length));
    ASSERT_EQ(4u, length);
    EXPECT_EQ(0x0409, translation[0]);
    EXPECT_EQ(0x04E4, translation[1]);

    const std::pair<const char*, const char*> strings[] = {
        {"CompanyName", "Brindlemar"},
        {"FileDescription", "Tavolin plugin for Netscape"},
        {"FileVersion", "5, 71, 0, 5110"},
        {"InternalName", "Tavolin Plugin"},
        {"OriginalFilename", "NPTAVOLIN.dll"},
        {"ProductName", "Tavolin for Netscape"},
        {"ProductVersion", "5, 71, 0, 5110"},
        {"MIMEType", "application/vnd.brindlemar.tavolin"},
        {"FileExtents", "kvw"},
        {"FileOpenName", "Virtual World (*.kvw)"},
    };
    for (const auto& entry : strings) {
        std::string key = std::string("\\StringFileInfo\\040904e4\\") + entry.first;
        char* value = nullptr;
        ASSERT_TRUE(VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length))
            << key;
        EXPECT_STREQ(entry.second, value) << key;
    }
}

TEST(Module, NameAndDescriptionAreTheVersionResourceTexts) {
    std::string path = libraryPath();
    DWORD handle = 0;
    std::vector<char> info(GetFileVersionInfoSizeA(path.c_str(), &handle));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    Library library;
    ASSERT_NE(nullptr, library.module);
    BrowserHost host(0x001B);
    NPPluginFuncs table = {};
    table.size = sizeof table;
    ASSERT_EQ(NPERR_NO_ERROR, library.get<GetEntryPointsFunction>("NP_GetEntryPoints")(&table));
    ASSERT_EQ(NPERR_NO_ERROR, library.get<InitializeFunction>("NP_Initialize")(&host.funcs));
    ASSERT_NE(nullptr, table.getvalue) << "a browser of 0.27 gets NPP_GetValue";
    _NPP npp = {};
    const std::pair<NPPVariable, const char*> texts[] = {{NPPVpluginNameString, "ProductName"},
                                                         {NPPVpluginDescriptionString, "FileDescription"}};
    for (const auto& text : texts) {
        const char* answered = nullptr;
        EXPECT_EQ(NPERR_NO_ERROR, table.getvalue(&npp, text.first, &answered));
        char* value = nullptr;
        UINT length = 0;
        std::string key = std::string("\\StringFileInfo\\040904e4\\") + text.second;
        ASSERT_TRUE(VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length));
        EXPECT_STREQ(value, answered) << text.second;
    }
    library.get<ShutdownFunction>("NP_Shutdown")();
}

TEST(Module, OneEmbedThroughTheExportedEntryPoints) {
    Library library;
    ASSERT_NE(nullptr, library.module);
    auto getEntryPoints = library.get<GetEntryPointsFunction>("NP_GetEntryPoints");
    auto initialize = library.get<InitializeFunction>("NP_Initialize");
    auto shutdown = library.get<ShutdownFunction>("NP_Shutdown");
    ASSERT_TRUE(getEntryPoints && initialize && shutdown);

    BrowserHost host(0x000B);
    NPPluginFuncs table = {};
    table.size = sizeof table;
    ASSERT_EQ(NPERR_NO_ERROR, getEntryPoints(&table));
    ASSERT_EQ(NPERR_NO_ERROR, initialize(&host.funcs));
    EXPECT_EQ(11, table.version);
    ASSERT_NE(nullptr, table.urlnotify);

    showOneEmbed(table);

    EXPECT_EQ(NPERR_NO_ERROR, shutdown());
    BrowserHost newer(0x0100);
    EXPECT_EQ(NPERR_INCOMPATIBLE_VERSION_ERROR, initialize(&newer.funcs)) << "a browser of major version 1";
    shutdown();
}

namespace {

// The committed private memory that can execute, over the whole address space.
SIZE_T executablePrivateBytes() {
    const DWORD EXECUTABLE = PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    SIZE_T total = 0;
    MEMORY_BASIC_INFORMATION region;
    for (const char* at = nullptr; VirtualQuery(at, &region, sizeof region) == sizeof region;) {
        if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE && (region.Protect & EXECUTABLE))
            total += region.RegionSize;
        const char* next = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
        if (next <= at) break;
        at = next;
    }
    return total;
}

// One load of the library as a browser makes it: one embed shown in a
// window (whose hook takes an executable entry) and destroyed, then the
// module stopped, or not, and unloaded.
void loadCycle(bool shutDown) {
    Library library;
    ASSERT_NE(nullptr, library.module);
    auto getEntryPoints = library.get<GetEntryPointsFunction>("NP_GetEntryPoints");
    auto initialize = library.get<InitializeFunction>("NP_Initialize");
    auto shutdown = library.get<ShutdownFunction>("NP_Shutdown");
    BrowserHost host(0x000B);
    NPPluginFuncs table = {};
    table.size = sizeof table;
    ASSERT_EQ(NPERR_NO_ERROR, getEntryPoints(&table));
    ASSERT_EQ(NPERR_NO_ERROR, initialize(&host.funcs));
    showOneEmbed(table);
    if (shutDown) {
        EXPECT_EQ(NPERR_NO_ERROR, shutdown());
    }
}

} // namespace

TEST(Module, LoadCyclesLeaveNoExecutableMemoryBehind) {
    const int CYCLES = 20;
    const SIZE_T BLOCK = 64 * 1024; // what one load's window entries take
    struct CycleCase {
        const char* name;
        bool shutDown;
    };
    const CycleCase cases[] = {
        {"NP_Shutdown, then unloaded", true},
        {"unloaded without NP_Shutdown", false},
    };
    for (const CycleCase& c : cases) {
        SCOPED_TRACE(c.name);
        loadCycle(c.shutDown); // what the system itself keeps after a first load
        SIZE_T before = executablePrivateBytes();
        for (int i = 0; i < CYCLES; ++i)
            loadCycle(c.shutDown);
        SIZE_T after = executablePrivateBytes();
        EXPECT_LT(after, before + BLOCK) << "executable private memory grew from " << before / 1024 << " KiB to "
                                         << after / 1024 << " KiB over " << CYCLES << " loads";
    }
}

namespace {

struct DllRequestCase {
    const char* url;     // what the world asks for
    const char* askedAs; // what the browser is asked for, or null: the browser never hears of it
};

const DllRequestCase dllRequestCases[] = {
    {"http://page.test/d.txt", "http://page.test/d.txt"},
    {"d.txt", "http://page.test/d.txt"},
    {"http://grant.test/d.txt", "http://grant.test/d.txt"},
    {"http://other.test/d.txt", nullptr},
    {"http://page.test:8080/d.txt", nullptr},
    {"http://user@page.test/d.txt", nullptr},
    {"//other.test/d.txt", nullptr},
    {"javascript:document.title='x'", nullptr},
    {"file:///C:/secret.txt", nullptr},
};

LRESULT sendAtom(HWND window, UINT message, const std::string& text) {
    ATOM atom = GlobalAddAtomA(text.c_str());
    LRESULT result = SendMessageA(window, message, atom, 0);
    GlobalDeleteAtom(atom);
    return result;
}

} // namespace

TEST(Module, TheDllAsksTheBrowserOnlyForWhatTheWorldAndThePageMayRead) {
    Library library;
    ASSERT_NE(nullptr, library.module);
    auto getEntryPoints = library.get<GetEntryPointsFunction>("NP_GetEntryPoints");
    auto initialize = library.get<InitializeFunction>("NP_Initialize");
    auto shutdown = library.get<ShutdownFunction>("NP_Shutdown");
    ASSERT_TRUE(getEntryPoints && initialize && shutdown);
    TestFolder folder;
    BrowserHost host(0x001B);
    NPPluginFuncs table = {};
    table.size = sizeof table;
    ASSERT_EQ(NPERR_NO_ERROR, getEntryPoints(&table));
    ASSERT_EQ(NPERR_NO_ERROR, initialize(&host.funcs));
    host.behaveLikeRealBrowser(&table, Delivery::AT_ONCE);
    host.resources["http://page.test/d.txt"].bytes = "DATA";
    host.resources["http://grant.test/d.txt"].bytes = "DATA";
    host.resources["http://grant.test/crossdomain.xml"].bytes =
        "<cross-domain-policy><allow-access-from domain=\"page.test\"/></cross-domain-policy>";
    {
        BrowserWindow browser(400, 300);
        _NPP npp = {};
        ASSERT_EQ(NPERR_NO_ERROR, table.newp(const_cast<char*>("application/vnd.brindlemar.tavolin"), &npp,
                                             NP_EMBED, 0, nullptr, nullptr, nullptr));
        NPWindow window = browser.npWindow();
        ASSERT_EQ(NPERR_NO_ERROR, table.setwindow(&npp, &window));
        // The world's stream has opened (and stays open): its URL is the world's origin.
        ASSERT_NE(nullptr, host.openStream(&npp, "http://page.test/w.kvw", nullptr, false, 1000));
        HWND plugin = browser.child.window;
        for (const DllRequestCase& c : dllRequestCases) {
            for (UINT message : {static_cast<UINT>(PWM_FETCH_FILE), static_cast<UINT>(PWM_URL_READ_OPEN)}) {
                SCOPED_TRACE(std::string(c.url) + (message == PWM_FETCH_FILE ? " fetched" : " read"));
                host.forgetCalls();
                EXPECT_GT(sendAtom(plugin, message, c.url), 0) << "an id also for a refused request";
                std::vector<std::string> asked = host.dataUrlsAsked();
                if (c.askedAs) {
                    EXPECT_EQ(std::vector<std::string>{c.askedAs}, asked);
                } else {
                    EXPECT_TRUE(asked.empty()) << asked[0];
                }
            }
        }
        // A link that would run script in the page, with the page's origin untold.
        host.forgetCalls();
        const char link[] = "javascript:document.title='x'\0";
        COPYDATASTRUCT record = {CD_LINK_URL, sizeof link, const_cast<char*>(link)};
        EXPECT_EQ(1, SendMessageA(plugin, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record)));
        EXPECT_EQ(0, SendMessageA(plugin, PWM_GET_URL, 0, 0));
        EXPECT_TRUE(host.callsTo("geturl").empty());
        EXPECT_TRUE(host.scriptsRun.empty());
        EXPECT_EQ(NPERR_NO_ERROR, host.destroyInstance(&npp));
    }
    EXPECT_EQ(NPERR_NO_ERROR, shutdown());
}
