// Test cases with one embed and the viewer's requests at hand: against the
// host browser as it records calls, or behaving as real browsers do (see
// BrowserHost) on a heap that hands freed addresses out again.
#pragma once

#include <cstdio>
#include <string>

#include "EmbedFixture.h"
#include "ReusingHeap.h"
#include "viewer/protocol.h"

// An embed whose viewer window is known, with the viewer's requests at hand.
class ViewerRequestFixture : public EmbedFixture {
  protected:
    void SetUp() override {
        EmbedFixture::SetUp();
        instance().viewerWindow = viewer.window;
    }
    LRESULT send(UINT message, WPARAM wParam, LPARAM lParam) {
        return SendMessageA(browser.child.window, message, wParam, lParam);
    }
    // Sends with a viewer's atom of text in wParam (or lParam), deleted after, as the viewer owns it.
    LRESULT sendAtom(UINT message, const std::string& text, LPARAM other = 0, bool inLParam = false) {
        ATOM atom = GlobalAddAtomA(text.c_str());
        LRESULT result = inLParam ? send(message, other, atom) : send(message, atom, other);
        GlobalDeleteAtom(atom);
        return result;
    }
    int32 fetch(const std::string& url, int32 requestId) {
        return static_cast<int32>(sendAtom(PWM_FETCH_FILE, url, requestId));
    }
    int32 openRead(const std::string& url) { return static_cast<int32>(sendAtom(PWM_URL_READ_OPEN, url, 0)); }
    int32 block(const std::string& numbers) {
        return static_cast<int32>(sendAtom(PWM_URL_READ_BLOCK, numbers, 0, true));
    }
    int32 byte(int32 id) { return static_cast<int32>(send(PWM_URL_READ_BYTE, 0, id)); }

    RecordingWindow viewer{nullptr, 10, 10, false};
};

class RealBrowserFixture : public ViewerRequestFixture {
  protected:
    void SetUp() override {
        ViewerRequestFixture::SetUp();
        module.host.behaveLikeRealBrowser(&module.table, Delivery::NONE);
    }
    void TearDown() override {
        EXPECT_EQ(0, module.host.freedStreamsNamed) << "the plug-in named a stream the browser had freed";
    }
    // The notifyData of the last request the plug-in made.
    void* lastNotifyData() { return module.host.callsTo("geturlnotify").back().notifyData; }
    // Delivers what waits: from the message loop when delivery is later.
    void deliver() {
        pumpMessages();
        module.host.deliverPending();
    }
    // The fetch notices the viewer has received: (message, wParam, lParam)
    // in order, done ones with the path of their atom, which is deleted.
    struct Notice {
        UINT message;
        std::string path;
        LPARAM requestId;
    };
    std::vector<Notice> notices() {
        pumpMessages();
        std::vector<Notice> found;
        for (const ReceivedMessage& m : viewer.log) {
            if (m.message != VWM_FETCH_DONE && m.message != VWM_FETCH_FAILED) continue;
            Notice notice = {m.message, "", m.lParam};
            if (m.message == VWM_FETCH_DONE) {
                char path[256] = {};
                GlobalGetAtomNameA(static_cast<ATOM>(m.wParam), path, sizeof path);
                GlobalDeleteAtom(static_cast<ATOM>(m.wParam));
                notice.path = path;
            } else {
                EXPECT_EQ(2u, m.wParam) << "the reason of a failed fetch";
            }
            found.push_back(notice);
        }
        viewer.log.clear();
        return found;
    }

    ReusingHeap heap;
};

// The bytes of the file at path, or empty.
inline std::string textOf(const std::string& path) {
    std::string text;
    if (FILE* file = fopen(path.c_str(), "rb")) {
        char buffer[256];
        for (size_t got; (got = fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, got);
        fclose(file);
    }
    return text;
}

inline const char* deliveryName(Delivery delivery) {
    return delivery == Delivery::AT_ONCE ? "delivered inside the request" : "delivered from the message loop";
}
