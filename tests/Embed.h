// One embed of the plug-in for white-box tests: a started module against the
// host browser, an NPP with its PluginInstance, and the browser's windows.
#pragma once

#include <gtest/gtest.h>

#include "BrowserHost.h"
#include "HostWindow.h"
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

inline LONG procedureOf(HWND window) {
    return GetWindowLongA(window, GWL_WNDPROC);
}
inline LONG procedureOf(WNDPROC procedure) {
    return reinterpret_cast<LONG>(procedure);
}
