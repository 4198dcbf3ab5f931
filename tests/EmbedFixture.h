// A test case with one embed in a real browser window, a temp folder of its
// own, the viewer and watchdog doubles installed, and the browser's stream
// calls at hand.
#pragma once

#include <string>

#include "Embed.h"
#include "TestFolder.h"
#include "ViewerDoubles.h"

class EmbedFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        embed.setWindow(window);
        // The world the viewer's requests come from, as its stream would
        // have told: the tests' URLs are of its origin.
        instance().security.worldArrived("http://x/w.kvw");
    }
    PluginInstance& instance() { return embed.instance(); }

    // Opens a stream as the browser does; a stream taken must ask for NP_NORMAL.
    NPError open(NPStream& stream, const char* url, uint32 end = 0, void* notifyData = nullptr) {
        stream = NPStream();
        stream.url = url;
        stream.end = end;
        stream.notifyData = notifyData;
        uint16 type = 0;
        NPError result = NPP_NewStream(&embed.npp, nullptr, &stream, 0, &type);
        if (result == NPERR_NO_ERROR) {
            EXPECT_EQ(NP_NORMAL, type);
        }
        return result;
    }
    // Writes the bytes in blocks of at most chunk bytes; answers what the last write consumed.
    int32 write(NPStream& stream, const std::string& bytes, size_t chunk = 1 << 20) {
        int32 consumed = 0;
        for (size_t at = 0; at < bytes.size(); at += chunk) {
            std::string piece = bytes.substr(at, chunk);
            consumed = NPP_Write(&embed.npp, &stream, static_cast<int32>(at),
                                 static_cast<int32>(piece.size()), const_cast<char*>(piece.data()));
        }
        return consumed;
    }
    NPError end(NPStream& stream, NPReason reason = NPRES_DONE) {
        return NPP_DestroyStream(&embed.npp, &stream, reason);
    }

    StartedModule module;
    TestFolder folder;
    InstalledDoubles doubles;
    BrowserWindow browser;
    NPWindow window = browser.npWindow();
    Embed embed;
};
