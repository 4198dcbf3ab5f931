// The entry points, the plug-in table, the capability levels and the
// version-gated browser calls, observed through the host's recorded calls;
// and the test program's own exit, which waits for threads yet to start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <vector>

#include "BrowserHost.h"
#include "ExitGate.h"
#include "plugin/browser.h"
#include "plugin/callbacks.h"

namespace {

const unsigned char UNWRITTEN = 0xCD;

// A plug-in table as a browser hands it over: its own size, the rest filled
// with a pattern that shows which entries the plug-in wrote.
NPPluginFuncs browserPluginTable() {
    NPPluginFuncs table;
    memset(&table, UNWRITTEN, sizeof table);
    table.size = sizeof table;
    return table;
}

void* unwritten() {
    void* pattern;
    memset(&pattern, UNWRITTEN, sizeof pattern);
    return pattern;
}

// Starts the module against a browser of that version and stops it after.
class Module {
  public:
    explicit Module(uint16 version) : host(version) {
        g_browserLevel = 0;
        NP_GetEntryPoints(&table);
        initResult = NP_Initialize(&host.funcs);
    }
    ~Module() { NP_Shutdown(); }

    BrowserHost host;
    NPPluginFuncs table = browserPluginTable();
    NPError initResult;
};

} // namespace

TEST(EntryPoints, NullTablesAreRefused) {
    BrowserHost host;
    NPNetscapeFuncs* before = g_browserTable;
    EXPECT_EQ(NPERR_INVALID_FUNCTABLE_ERROR, NP_GetEntryPoints(nullptr));
    EXPECT_EQ(NPERR_INVALID_FUNCTABLE_ERROR, NP_Initialize(nullptr));
    EXPECT_EQ(before, g_browserTable);
}

TEST(EntryPoints, TableAndLevelForEachBrowserVersion) {
    struct VersionCase {
        const char* name;
        uint16 version;
        NPError initResult;
        bool notifyAndClassWritten;
        int16 level;
    };
    const VersionCase cases[] = {
        {"0.6", 0x0006, NPERR_NO_ERROR, false, 2},
        {"0.7", 0x0007, NPERR_NO_ERROR, false, 4},
        {"0.8", 0x0008, NPERR_NO_ERROR, false, 4},
        {"0.9", 0x0009, NPERR_NO_ERROR, true, 3},
        {"0.10", 0x000A, NPERR_NO_ERROR, true, 4},
        {"0.11", 0x000B, NPERR_NO_ERROR, true, 4},
        {"1.0", 0x0100, NPERR_INCOMPATIBLE_VERSION_ERROR, false, 0},
    };
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.name);
        Module module(c.version);
        const NPPluginFuncs& t = module.table;
        EXPECT_EQ(c.initResult, module.initResult);
        EXPECT_EQ(c.level, g_browserLevel) << "a refused browser leaves the level unset";
        EXPECT_EQ(&module.host.funcs, g_browserTable) << "the table is kept even when refused";
        EXPECT_EQ(sizeof(NPPluginFuncs), t.size) << "the browser's size stays";
        EXPECT_EQ(11, t.version);
        EXPECT_EQ(&NPP_New, t.newp);
        EXPECT_EQ(&NPP_Destroy, t.destroy);
        EXPECT_EQ(&NPP_SetWindow, t.setwindow);
        EXPECT_EQ(&NPP_NewStream, t.newstream);
        EXPECT_EQ(&NPP_DestroyStream, t.destroystream);
        EXPECT_EQ(&NPP_StreamAsFile, t.asfile);
        EXPECT_EQ(&NPP_WriteReady, t.writeready);
        EXPECT_EQ(&NPP_Write, t.write);
        EXPECT_EQ(&NPP_Print, t.print);
        EXPECT_EQ(nullptr, t.event);
        if (c.notifyAndClassWritten) {
            EXPECT_EQ(&NPP_URLNotify, t.urlnotify);
            EXPECT_EQ(nullptr, t.javaClass) << "no Java environment, no scripting class";
        } else {
            EXPECT_EQ(unwritten(), reinterpret_cast<void*>(t.urlnotify));
            EXPECT_EQ(unwritten(), t.javaClass);
        }
        EXPECT_EQ(c.notifyAndClassWritten ? 1u : 0u, module.host.callsTo("getJavaEnv").size())
            << "the scripting class is asked for only from minor version 9";
        EXPECT_EQ(unwritten(), reinterpret_cast<void*>(t.getvalue))
            << "entries after javaClass are not written";
    }
}

TEST(EntryPoints, ScriptingEntriesOnlyWhereBothTablesHaveRoom) {
    const uint16 browserCovers = offsetof(NPNetscapeFuncs, setexception) + sizeof(void*);
    const uint16 pluginWhole = sizeof(NPPluginFuncs);
    const uint16 pluginToGetValue = offsetof(NPPluginFuncs, setvalue);
    const uint16 pluginToJavaClass = offsetof(NPPluginFuncs, getvalue);
    struct TableCase {
        const char* name;
        uint16 version, browserSize, pluginSize;
        bool getValue, setValue;
    };
    const TableCase cases[] = {
        {"0.27, whole tables", 0x001B, sizeof(NPNetscapeFuncs), pluginWhole, true, true},
        {"0.14, browser table up to setexception", 0x000E, browserCovers, pluginWhole, true, true},
        {"0.13", 0x000D, sizeof(NPNetscapeFuncs), pluginWhole, false, false},
        {"0.27, browser table short of setexception", 0x001B, static_cast<uint16>(browserCovers - 1),
         pluginWhole, false, false},
        {"0.27, plug-in table up to getvalue", 0x001B, sizeof(NPNetscapeFuncs), pluginToGetValue, true,
         false},
        {"0.27, plug-in table up to javaClass", 0x001B, sizeof(NPNetscapeFuncs), pluginToJavaClass, false,
         false},
    };
    for (const TableCase& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserHost host(c.version);
        host.funcs.size = c.browserSize;
        NPPluginFuncs table = browserPluginTable();
        table.size = c.pluginSize;
        ASSERT_EQ(NPERR_NO_ERROR, NP_GetEntryPoints(&table));
        EXPECT_EQ(NPERR_NO_ERROR, NP_Initialize(&host.funcs));
        EXPECT_EQ(c.pluginSize, table.size) << "the browser's size stays";
        if (c.getValue) {
            EXPECT_EQ(&NPP_GetValue, table.getvalue);
        } else {
            EXPECT_EQ(unwritten(), reinterpret_cast<void*>(table.getvalue));
        }
        if (c.setValue) {
            EXPECT_EQ(&NPP_SetValue, table.setvalue);
        } else {
            EXPECT_EQ(unwritten(), reinterpret_cast<void*>(table.setvalue));
        }
        EXPECT_EQ(11, table.version) << "the plug-in still declares 0.11";
        NP_Shutdown();
    }
    EXPECT_EQ(NPERR_GENERIC_ERROR, NPP_SetValue(nullptr, 0, nullptr));
}

TEST(BrowserCalls, ScriptingCallsNeedTheirVersionAndTheirEntry) {
    struct GateCase {
        const char* name;
        uint16 version, size;
        bool reaches;
    };
    const uint16 toCreateObject = offsetof(NPNetscapeFuncs, createobject) + sizeof(void*);
    const GateCase cases[] = {
        {"0.27", 0x001B, sizeof(NPNetscapeFuncs), true},
        {"0.14", 0x000E, sizeof(NPNetscapeFuncs), true},
        {"0.13", 0x000D, sizeof(NPNetscapeFuncs), false},
        {"0.27 with a table up to createobject", 0x001B, toCreateObject, true},
        {"0.27 with a table short of createobject", 0x001B, static_cast<uint16>(toCreateObject - 1), false},
    };
    NPClass noClass = {};
    for (const GateCase& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserHost host(c.version);
        host.funcs.size = c.size;
        NPPluginFuncs table = browserPluginTable();
        NP_GetEntryPoints(&table);
        NP_Initialize(&host.funcs);
        host.script.forgetCalls();
        noClass.structVersion = NP_CLASS_STRUCT_VERSION;
        NPObject* made = NPN_CreateObject(nullptr, &noClass);
        EXPECT_EQ(c.reaches, made != nullptr);
        EXPECT_EQ(c.reaches ? 1u : 0u, host.script.callsTo("createobject").size());
        if (made) host.script.release(made);
        NP_Shutdown();
    }
}

TEST(EntryPoints, ShutdownForgetsTheBrowser) {
    BrowserHost host(11);
    NPPluginFuncs table = browserPluginTable();
    NP_GetEntryPoints(&table);
    NP_Initialize(&host.funcs);
    host.forgetCalls();
    EXPECT_EQ(NPERR_NO_ERROR, NP_Shutdown());
    EXPECT_EQ(nullptr, g_browserTable);
    EXPECT_EQ(std::vector<std::string>{"getJavaEnv"}, host.callNames())
        << "shutdown asks for the Java environment";

    // With no browser table every wrapper refuses instead of calling through.
    host.forgetCalls();
    EXPECT_EQ(NPERR_INCOMPATIBLE_VERSION_ERROR, NPN_GetURL(nullptr, "x", nullptr));
    EXPECT_EQ(NPERR_INCOMPATIBLE_VERSION_ERROR, NPN_GetURLNotify(nullptr, "x", nullptr, nullptr));
    EXPECT_EQ(-1, NPN_Write(nullptr, nullptr, 0, nullptr));
    NPN_Status(nullptr, "x");
    EXPECT_EQ(nullptr, NPN_GetJavaEnv());
    EXPECT_TRUE(host.calls.empty());
}

TEST(EntryPoints, InitializeBeforeGetEntryPointsTouchesNoTable) {
    NPPluginFuncs* saved = g_pluginTable;
    g_pluginTable = nullptr;
    BrowserHost host(11);
    EXPECT_EQ(NPERR_NO_ERROR, NP_Initialize(&host.funcs));
    EXPECT_EQ(4, g_browserLevel);
    NP_Shutdown();
    g_pluginTable = saved;
}

TEST(BrowserCalls, VersionReportsPluginAndBrowser) {
    Module module(0x000B);
    int numbers[4] = {-1, -1, -1, -1};
    NPN_Version(&numbers[0], &numbers[1], &numbers[2], &numbers[3]);
    EXPECT_EQ(0, numbers[0]);
    EXPECT_EQ(11, numbers[1]);
    EXPECT_EQ(0, numbers[2]);
    EXPECT_EQ(11, numbers[3]);
    module.host.funcs.version = 0x0209; // read afresh at each call
    NPN_Version(&numbers[0], &numbers[1], &numbers[2], &numbers[3]);
    EXPECT_EQ(2, numbers[2]);
    EXPECT_EQ(9, numbers[3]);
}

TEST(BrowserCalls, GatesAndFallbacks) {
    struct Wrapper {
        const char* name; // the table entry it calls
        int gate;         // the lowest minor version that reaches the browser
        int fallback;
        std::function<int()> call;
    };
    _NPP npp = {};
    NPStream stream = {};
    char buffer[4] = "abc";
    const Wrapper wrappers[] = {
        {"geturlnotify", 9, 8, [&] { return NPN_GetURLNotify(&npp, "u", nullptr, &stream); }},
        {"posturlnotify", 9, 8, [&] { return NPN_PostURLNotify(&npp, "u", "t", 3, buffer, 0, &stream); }},
        {"destroystream", 8, 8, [&] { return NPN_DestroyStream(&npp, &stream, NPRES_USER_BREAK); }},
        {"newstream", 8, 8, [&] { return NPN_NewStream(&npp, nullptr, "t", nullptr); }},
        {"write", 8, -1, [&] { return static_cast<int>(NPN_Write(&npp, &stream, 3, buffer)); }},
        {"geturl", 0, 0, [&] { return NPN_GetURL(&npp, "u", "t"); }},
        {"posturl", 0, 0, [&] { return NPN_PostURL(&npp, "u", "t", 3, buffer, 0); }},
        {"requestread", 0, 0, [&] { return NPN_RequestRead(&stream, nullptr); }},
        {"status", 0, 0,
         [&] {
             NPN_Status(&npp, "s");
             return 0;
         }},
        {"uagent", 0, 0, [&] { return NPN_UserAgent(&npp) ? 0 : 1; }},
        {"reloadplugins", 0, 0,
         [&] {
             NPN_ReloadPlugins(1);
             return 0;
         }},
        {"getJavaEnv", 0, 0, [&] { return NPN_GetJavaEnv() ? 1 : 0; }},
        {"getJavaPeer", 0, 0, [&] { return NPN_GetJavaPeer(&npp) ? 1 : 0; }},
    };
    for (int minor : {7, 8, 9, 11}) {
        Module module(static_cast<uint16>(minor));
        module.host.writeResult = 3;
        for (const Wrapper& w : wrappers) {
            SCOPED_TRACE(std::string(w.name) + " with minor version " + std::to_string(minor));
            module.host.forgetCalls();
            int result = w.call();
            if (minor >= w.gate) {
                EXPECT_EQ(std::vector<std::string>{w.name}, module.host.callNames());
                if (w.gate) {
                    EXPECT_EQ(std::string(w.name) == "write" ? 3 : 0, result);
                }
            } else {
                EXPECT_TRUE(module.host.calls.empty()) << "the browser must not be called";
                EXPECT_EQ(w.fallback, result);
            }
        }
    }
}

TEST(BrowserCalls, ArgumentsAndResultsPassUnchanged) {
    Module module(0x000B);
    BrowserHost& host = module.host;
    _NPP npp = {};
    NPStream stream = {};
    int notify = 0;

    host.getURLNotifyResult = NPERR_INVALID_URL;
    EXPECT_EQ(NPERR_INVALID_URL, NPN_GetURLNotify(&npp, "http://x/w.kvw", nullptr, &notify));
    host.destroyStreamResult = NPERR_GENERIC_ERROR;
    EXPECT_EQ(NPERR_GENERIC_ERROR, NPN_DestroyStream(&npp, &stream, NPRES_USER_BREAK));
    host.getURLResult = NPERR_INVALID_PARAM;
    EXPECT_EQ(NPERR_INVALID_PARAM, NPN_GetURL(&npp, "next.kvw", "_top"));
    NPN_Status(&npp, "Loading");

    ASSERT_EQ(5u, host.calls.size());
    const BrowserCall& fetch = host.calls[1];
    EXPECT_EQ(&npp, fetch.instance);
    EXPECT_EQ("http://x/w.kvw", fetch.url);
    EXPECT_TRUE(fetch.targetNull);
    EXPECT_EQ(&notify, fetch.notifyData);
    EXPECT_EQ(&stream, host.calls[2].stream);
    EXPECT_EQ(NPRES_USER_BREAK, host.calls[2].reason);
    EXPECT_EQ("next.kvw", host.calls[3].url);
    EXPECT_EQ("_top", host.calls[3].target);
    EXPECT_EQ("Loading", host.calls[4].text);

    void* memory = NPN_MemAlloc(16);
    EXPECT_NE(nullptr, memory);
    NPN_MemFree(memory);
    EXPECT_EQ("memfree", host.calls.back().name);
}

TEST(ModuleCallbacks, WriteReadyAlwaysOffersTheMost) {
    _NPP npp = {};
    NPStream stream = {};
    EXPECT_EQ(268435455, NPP_WriteReady(&npp, &stream));
    EXPECT_EQ(268435455, NPP_WriteReady(nullptr, nullptr));
}

TEST(ModuleCallbacks, PrintLeavesFullPagesToTheBrowser) {
    _NPP npp = {};
    NPPrint full;
    memset(&full, UNWRITTEN, sizeof full);
    full.mode = NP_FULL;
    full.print.fullPrint.pluginPrinted = true;
    NPP_Print(&npp, &full);
    EXPECT_EQ(0, full.print.fullPrint.pluginPrinted);
    EXPECT_EQ(UNWRITTEN, full.print.fullPrint.printOne);

    NPPrint embed;
    memset(&embed, UNWRITTEN, sizeof embed);
    embed.mode = NP_EMBED;
    NPPrint untouched = embed;
    NPP_Print(&npp, &embed);
    EXPECT_EQ(0, memcmp(&untouched, &embed, sizeof embed));

    NPP_Print(&npp, nullptr);
    NPP_Print(nullptr, &full);
    NPP_StreamAsFile(&npp, nullptr, "c:\\x");
}

TEST(EntryPoints, AShortBrowserTableIsNeverReadPastItsSize) {
    // Two pages, the second no-access: a table is placed so that the size
    // it gives itself ends right where the second page begins, and any read
    // past its size faults.
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const SIZE_T page = system.dwPageSize;
    char* pages = static_cast<char*>(VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(nullptr, pages);
    DWORD former;
    ASSERT_TRUE(VirtualProtect(pages + page, page, PAGE_NOACCESS, &former));

    const uint16 toGetJavaEnv = offsetof(NPNetscapeFuncs, getJavaEnv);
    struct ShortCase {
        const char* name;
        uint16 size;
        NPError initResult;
    };
    const ShortCase cases[] = {
        {"the size field alone", sizeof(uint16), NPERR_INVALID_FUNCTABLE_ERROR},
        {"size and version", 2 * sizeof(uint16), NPERR_NO_ERROR},
        {"up to geturl", static_cast<uint16>(offsetof(NPNetscapeFuncs, geturl) + sizeof(void*)), NPERR_NO_ERROR},
        {"short of getJavaEnv", toGetJavaEnv, NPERR_NO_ERROR},
        {"up to getJavaEnv", static_cast<uint16>(toGetJavaEnv + sizeof(void*)), NPERR_NO_ERROR},
        {"short of the scripting entries", static_cast<uint16>(offsetof(NPNetscapeFuncs, getstringidentifier)),
         NPERR_NO_ERROR},
        {"up to setexception", static_cast<uint16>(offsetof(NPNetscapeFuncs, setexception) + sizeof(void*)),
         NPERR_NO_ERROR},
    };
    for (const ShortCase& c : cases) {
        SCOPED_TRACE(c.name);
        BrowserHost host(0x001B);
        NPNetscapeFuncs* table = reinterpret_cast<NPNetscapeFuncs*>(pages + page - c.size);
        memcpy(table, &host.funcs, c.size);
        table->size = c.size;
        NPPluginFuncs plugin = browserPluginTable();
        ASSERT_EQ(NPERR_NO_ERROR, NP_GetEntryPoints(&plugin));
        EXPECT_EQ(c.initResult, NP_Initialize(table));
        // An embed's life and every wrapper that needs no instance.
        _NPP npp = {};
        EXPECT_EQ(NPERR_NO_ERROR, NPP_New(nullptr, &npp, NP_EMBED, 0, nullptr, nullptr, nullptr));
        NPN_Status(&npp, "status");
        NPN_UserAgent(&npp);
        NPN_MemFree(NPN_MemAlloc(16));
        NPN_GetJavaEnv();
        NPN_GetJavaPeer(&npp);
        NPN_GetStringIdentifier("name");
        NPN_ReloadPlugins(false);
        EXPECT_EQ(NPERR_NO_ERROR, NPP_Destroy(&npp, nullptr));
        EXPECT_EQ(NPERR_NO_ERROR, NP_Shutdown());
        size_t reached = 0;
        for (const BrowserCall& call : host.calls)
            reached += call.name == "getJavaEnv";
        if (c.size < toGetJavaEnv + sizeof(void*))
            EXPECT_EQ(0u, reached) << "the Java environment asked of a table without its entry";
        else
            EXPECT_LE(2u, reached) << "the class binding and NPP_Shutdown ask for the Java environment";
    }
    VirtualFree(pages, 0, MEM_RELEASE);
}

namespace {

// A thread that signals when its own code runs and then waits to be let go.
struct GatedThread {
    GatedThread(bool suspended) {
        running = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        handle = CreateThread(nullptr, 0, body, this, suspended ? CREATE_SUSPENDED : 0, &id);
    }
    ~GatedThread() {
        SetEvent(release);
        ResumeThread(handle);
        WaitForSingleObject(handle, 20000);
        CloseHandle(handle);
        CloseHandle(running);
        CloseHandle(release);
    }
    static DWORD WINAPI body(void* self) {
        auto* t = static_cast<GatedThread*>(self);
        SetEvent(t->running);
        WaitForSingleObject(t->release, INFINITE);
        return 0;
    }
    HANDLE running, release, handle;
    DWORD id = 0;
};

bool waitingFor(DWORD id) {
    std::vector<DWORD> waiting = threadsYetToStart();
    return std::find(waiting.begin(), waiting.end(), id) != waiting.end();
}

} // namespace

// The exit of a test program waits for the threads that exist but have not
// started (under Wine, ending beside one can crash the process), and for no
// other thread.
TEST(ProgramExit, WaitsOnlyForThreadsThatHaveNotStarted) {
    const DWORD patience = 20000; // an upper bound for a thread start, never a measure
    {
        SCOPED_TRACE("a thread made suspended");
        GatedThread thread(true);
        ASSERT_NE(nullptr, thread.handle);
        EXPECT_TRUE(waitingFor(thread.id));
        ResumeThread(thread.handle);
        ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(thread.running, patience));
        EXPECT_FALSE(waitingFor(thread.id)) << "a thread that runs its own code";
    }
    {
        SCOPED_TRACE("a thread that ended");
        GatedThread* thread = new GatedThread(false);
        DWORD id = thread->id;
        delete thread;
        EXPECT_FALSE(waitingFor(id));
    }
    {
        SCOPED_TRACE("the thread that asks");
        EXPECT_FALSE(waitingFor(GetCurrentThreadId()));
    }
}
