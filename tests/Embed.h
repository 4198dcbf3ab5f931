// One embed of the plug-in for white-box tests: a started module against the
// host browser, an NPP with its PluginInstance, and the browser's windows.
#pragma once

#include <gtest/gtest.h>

#include "BrowserHost.h"
#include "HostWindow.h"
#include "JriEnvironment.h"
#include "instance/PluginInstance.h"
#include "plugin/callbacks.h"

class StartedModule {
  public:
    explicit StartedModule(uint16 version = 11) : host(version) {
        table.size = sizeof table;
        NP_GetEntryPoints(&table);
        NP_Initialize(&host.funcs);
    }
    ~StartedModule() { NP_Shutdown(); }

    BrowserHost host;
    NPPluginFuncs table = NPPluginFuncs();
};

// The module started against a browser of that version whose Java
// environment is jri, so that the classes are bound; stopped at the end.
class ModuleWithJava {
  public:
    ModuleWithJava(JriEnvironment& jri, uint16 version = 11) : host(version) {
        host.javaEnv = jri.env();
        table.size = sizeof table;
        NP_GetEntryPoints(&table);
        initResult = NP_Initialize(&host.funcs);
    }
    ~ModuleWithJava() { NP_Shutdown(); }
    ModuleWithJava(const ModuleWithJava&) = delete;
    ModuleWithJava& operator=(const ModuleWithJava&) = delete;

    BrowserHost host;
    NPPluginFuncs table = NPPluginFuncs();
    NPError initResult;
};

class Embed {
  public:
    Embed() { EXPECT_EQ(NPERR_NO_ERROR, NPP_New(nullptr, &npp, NP_EMBED, 0, nullptr, nullptr, nullptr)); }
    ~Embed() {
        if (npp.pdata) NPP_Destroy(&npp, nullptr);
    }
    Embed(const Embed&) = delete;
    Embed& operator=(const Embed&) = delete;

    PluginInstance& instance() const { return *static_cast<PluginInstance*>(npp.pdata); }
    NPError setWindow(NPWindow& window) { return NPP_SetWindow(&npp, &window); }

    _NPP npp = {};
};

// An embed shown in a browser window of its own.
struct WindowedEmbed {
    WindowedEmbed() { embed.setWindow(window); }
    PluginInstance& instance() const { return embed.instance(); }

    BrowserWindow browser;
    NPWindow window = browser.npWindow();
    Embed embed;
};

inline LONG_PTR procedureOf(HWND window) {
    return GetWindowLongPtrA(window, GWLP_WNDPROC);
}
inline LONG_PTR procedureOf(WNDPROC procedure) {
    return reinterpret_cast<LONG_PTR>(procedure);
}
