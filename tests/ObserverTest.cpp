// The viewer's events as calls on the script's observer, the movement values
// answered to the viewer, the entity-position replies, and the first- and
// last-frame notices.
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "BrowserDeeds.h"
#include "Embed.h"
#include "JriEnvironment.h"
#include "ReusingHeap.h"
#include "ScriptRuntime.h"
#include "TestFolder.h"
#include "scripting/Natives.h"
#include "viewer/protocol.h"

namespace {

// "OnKCLEvent(5, 9)" for each observer method called, in order.
std::vector<std::string> observed(const JriEnvironment& jri) {
    std::vector<std::string> calls;
    for (const JriCall& call : jri.callsTo("CallMethod")) {
        std::string text = call.name + "(";
        for (size_t i = 0; i < call.arguments.size(); ++i) {
            const JavaValue& v = call.arguments[i];
            char value[32];
            if (v.type == 'F' || v.type == 'D')
                snprintf(value, sizeof value, "%g", v.floatValue);
            else
                snprintf(value, sizeof value, "%lld", v.intValue);
            text += (i ? ", " : "") + std::string(value);
        }
        calls.push_back(text + ")");
    }
    return calls;
}

// Plays the viewer taking the URL notices it was posted: their atoms are its own to delete.
void takeUrlNotices(HWND viewer) {
    for (UINT notice : {VWM_WORLD_URL, VWM_BASE_URL})
        for (const ReceivedMessage& m : takePosted(viewer, notice))
            GlobalDeleteAtom(static_cast<ATOM>(m.lParam));
}

// A browser with a Java environment, so that the module binds the classes.
class ObserverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        embed.reset(new Embed);
        embed->setWindow(window);
    }
    void TearDown() override { embed.reset(); }

    PluginInstance& instance() { return embed->instance(); }
    LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        return SendMessageA(browser.child.window, message, wParam, lParam);
    }
    // The script hands the observer to the embed through the Advise native.
    void advise(jref observer) {
        native_brindlemar_tavolin_TavolinPlugin_Advise(jri.env(), jri.newPluginObject(&embed->npp), observer);
    }
    void viewerReady() { send(PWM_VIEWER_READY, reinterpret_cast<WPARAM>(viewer.window)); }

    JriEnvironment jri;
    ModuleWithJava module{jri};
    BrowserHost& host = module.host;
    TestFolder folder;
    BrowserWindow browser;
    RecordingWindow viewer{nullptr, 20, 20, false};
    NPWindow window = browser.npWindow();
    std::unique_ptr<Embed> embed;
};

} // namespace

TEST_F(ObserverTest, EventsReachTheObserverInTheirArgumentOrder) {
    advise(jri.newObserver());
    jri.forgetCalls();
    EXPECT_EQ(0, send(PWM_ENTITY_CREATED, 5, 9));
    EXPECT_EQ(0, send(PWM_ENTITY_ACTIVATED, 5, 9));
    EXPECT_EQ(0, send(PWM_KCL_EVENT, 5, 9));
    EXPECT_EQ(0, send(PWM_MOUSE_ENTER));
    EXPECT_EQ(0, send(PWM_MOUSE_LEAVE));
    ViewpointMovedRecord moved = {1, 2, 3, 0.5f, 1.5f, 2.5f};
    COPYDATASTRUCT copy = {CD_VIEWPOINT_MOVED, sizeof moved, &moved};
    EXPECT_EQ(1, send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)));
    EXPECT_EQ((std::vector<std::string>{"OnCreateEntityComplete(9, 5)", "OnActivateEntity(9, 5)",
                                        "OnKCLEvent(5, 9)", "OnMouseEnter()", "OnMouseLeave()",
                                        "OnViewpointMove(1, 2, 3, 0.5, 1.5, 2.5)"}),
              observed(jri));
    EXPECT_TRUE(jri.faults.empty()) << jri.faults.front();

    // A record shorter than its layout is not read and not taken.
    jri.forgetCalls();
    copy.cbData = 23;
    EXPECT_EQ(0, send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)));
    EXPECT_TRUE(observed(jri).empty());
}

TEST_F(ObserverTest, EventsWithoutAnObserverAreDropped) {
    EXPECT_EQ(0, send(PWM_KCL_EVENT, 5, 9));
    ViewpointMovedRecord moved = {};
    COPYDATASTRUCT copy = {CD_VIEWPOINT_MOVED, sizeof moved, &moved};
    EXPECT_EQ(1, send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy))) << "still taken";
    EXPECT_TRUE(jri.callsTo("CallMethod").empty());
}

TEST_F(ObserverTest, MovementValuesAnswerTheViewer) {
    std::vector<std::vector<int16_t>> answers;
    viewer.watcher = [&](const ReceivedMessage& m) {
        if (m.message != WM_COPYDATA) return;
        auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(m.lParam);
        EXPECT_EQ(CD_MOVEMENT_VALUES, copy->dwData);
        EXPECT_EQ(12u, copy->cbData);
        EXPECT_EQ(browser.child.window, reinterpret_cast<HWND>(m.wParam));
        const int16_t* values = static_cast<const int16_t*>(copy->lpData);
        answers.emplace_back(values, values + 6);
    };
    instance().viewerWindow = viewer.window;
    const int16_t script[6] = {1, 2, 3, 4, 5, 6};

    // The script sets the values from inside the event; one that does not
    // leaves zeros, and without an observer the viewer hears zeros too.
    memcpy(instance().movementValues, script, sizeof script);
    EXPECT_EQ(0, send(PWM_GET_MOVEMENT_VALUES));
    advise(jri.newObserver([&](const JriCall& made) {
        if (made.name == "OnGetMovementValues") memcpy(instance().movementValues, script, sizeof script);
    }));
    EXPECT_EQ(0, send(PWM_GET_MOVEMENT_VALUES));
    advise(jri.newObserver());
    memcpy(instance().movementValues, script, sizeof script);
    EXPECT_EQ(0, send(PWM_GET_MOVEMENT_VALUES));

    const std::vector<int16_t> zeros(6, 0), values(script, script + 6);
    EXPECT_EQ((std::vector<std::vector<int16_t>>{zeros, values, zeros}), answers);
    EXPECT_EQ(std::vector<std::string>(2, "OnGetMovementValues()"), observed(jri));
}

TEST_F(ObserverTest, EntityPositionRepliesAreKept) {
    EntityPositionReplyRecord reply = {{7, 10, 20, 30, 0, 0, 0}};
    float floats[3] = {0.5f, 1.5f, 2.5f};
    memcpy(&reply.values[4], floats, sizeof floats);
    COPYDATASTRUCT copy = {CD_ENTITY_POSITION_REPLY, sizeof reply, &reply};
    EXPECT_EQ(1, send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)));
    EXPECT_EQ(0, memcmp(reply.values, instance().positionReply, sizeof reply.values));
    copy.cbData = 20;
    reply.values[1] = 99;
    EXPECT_EQ(0, send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)));
    EXPECT_EQ(10, instance().positionReply[1]) << "a short reply changes nothing";
}

TEST_F(ObserverTest, FirstFrameBeforeTheViewerIsReady) {
    // The observer hears OnBeforeFirstFrame after the two URL notices and
    // before the paint notice.
    std::vector<UINT> queuedAtCall;
    advise(jri.newObserver([&](const JriCall& made) {
        // OnAfterLastFrame comes at the embed's end, after this case's locals are gone.
        if (made.name != "OnBeforeFirstFrame") return;
        MSG msg;
        while (PeekMessageA(&msg, viewer.window, 0, 0, PM_REMOVE))
            queuedAtCall.push_back(msg.message);
    }));
    strcpy(instance().worldUrl, "x/dir/w.kvw");
    viewerReady();
    EXPECT_EQ(std::vector<std::string>{"OnBeforeFirstFrame()"}, observed(jri));
    EXPECT_EQ((std::vector<UINT>{VWM_WORLD_URL, VWM_BASE_URL}), queuedAtCall);
    EXPECT_EQ(1u, takePosted(viewer.window, VWM_PAINT).size());
    viewerReady();
    EXPECT_EQ(1u, observed(jri).size()) << "once per run of the viewer";
}

TEST_F(ObserverTest, FirstFrameAfterTheViewerIsReady) {
    viewerReady();
    EXPECT_TRUE(observed(jri).empty());
    advise(nullptr);
    EXPECT_EQ(0, instance().firstFrameNotified) << "a null observer hears nothing and uses nothing up";
    jref a = jri.newObserver(), b = jri.newObserver();
    advise(a);
    advise(b);
    auto calls = jri.callsTo("CallMethod");
    ASSERT_EQ(1u, calls.size());
    EXPECT_EQ("OnBeforeFirstFrame", calls[0].name);
    EXPECT_EQ(a, calls[0].object) << "the first observer given after the start hears it, the next does not";
}

TEST_F(ObserverTest, LastFrameAtTheEndEvenWithoutAFirst) {
    advise(jri.newObserver());
    NPP_Destroy(&embed->npp, nullptr);
    EXPECT_EQ(std::vector<std::string>{"OnAfterLastFrame()"}, observed(jri));
}

TEST_F(ObserverTest, ObserverIsHeldAsAGlobalReference) {
    int before = jri.liveGlobalRefs();
    jref a = jri.newObserver(), b = jri.newObserver();
    advise(a);
    EXPECT_EQ(before + 1, jri.liveGlobalRefs());
    EXPECT_EQ(a, jri.referentOf(instance().observer));
    advise(b);
    EXPECT_EQ(before + 1, jri.liveGlobalRefs()) << "the replaced observer's reference is disposed";
    instance().stopViewer();
    EXPECT_EQ(nullptr, instance().observer);
    EXPECT_EQ(before, jri.liveGlobalRefs()) << "a forgotten observer's reference is disposed";
}

TEST(ObserverClassMissing, EventsCallNothing) {
    JriEnvironment jri;
    jri.setMissing("brindlemar/tavolin/TavolinObserver");
    ModuleWithJava module(jri);
    {
        TestFolder folder;
        BrowserWindow browser;
        NPWindow window = browser.npWindow();
        Embed embed;
        embed.setWindow(window);
        embed.instance().setObserver(jri.newObserver());
        SendMessageA(browser.child.window, PWM_KCL_EVENT, 1, 2);
        SendMessageA(browser.child.window, PWM_MOUSE_ENTER, 0, 0);
    }
    EXPECT_TRUE(jri.callsTo("CallMethod").empty());
}

// The script may end the embed, move it to another window or destroy the
// browser window from inside any observer method: afterwards the plug-in
// touches nothing of an instance that has gone, posts nothing to a window
// that is no longer its viewer and nothing to the thread's queue.
TEST(ObserverReentrancy, BrowserActsInsideEveryEvent) {
    struct EventCase {
        const char* method;
        std::function<void(HWND plugin, HWND viewer, JriEnvironment& jri, NPP npp)> raise;
    };
    const EventCase events[] = {
        {"OnBeforeFirstFrame",
         [](HWND plugin, HWND viewer, JriEnvironment&, NPP) {
             SendMessageA(plugin, PWM_VIEWER_READY, reinterpret_cast<WPARAM>(viewer), 0);
         }},
        {"OnGetMovementValues", [](HWND plugin, HWND, JriEnvironment&,
                                   NPP) { SendMessageA(plugin, PWM_GET_MOVEMENT_VALUES, 0, 0); }},
        {"OnKCLEvent",
         [](HWND plugin, HWND, JriEnvironment&, NPP) { SendMessageA(plugin, PWM_KCL_EVENT, 5, 9); }},
        {"OnViewpointMove",
         [](HWND plugin, HWND, JriEnvironment&, NPP) {
             ViewpointMovedRecord moved = {1, 2, 3, 0.5f, 1.5f, 2.5f};
             COPYDATASTRUCT copy = {CD_VIEWPOINT_MOVED, sizeof moved, &moved};
             SendMessageA(plugin, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
         }},
        {"OnAfterLastFrame",
         [](HWND, HWND, JriEnvironment& jri, NPP npp) {
             native_brindlemar_tavolin_TavolinPlugin_SetWorld(jri.env(), jri.newPluginObject(npp),
                                                              jri.newString("http://x/next.kvw"));
         }},
    };
    JriEnvironment jri;
    ModuleWithJava module(jri);
    TestFolder folder;
    for (const EventCase& event : events) {
        for (BrowserDeed deed : EVERY_DEED) {
            SCOPED_TRACE(std::string(event.method) + ", " + deedName(deed));
            WindowedEmbed shown;
            BrowserWindow& browser = shown.browser;
            Embed& embed = shown.embed;
            RecordingWindow viewer(nullptr, 20, 20, false);
            strcpy(embed.instance().worldUrl, "http://x/reentrant/w.kvw");
            if (event.method != std::string("OnBeforeFirstFrame"))
                embed.instance().viewerWindow = viewer.window;
            BrowserDeeds deeds(module.table, &embed.npp, browser);
            native_brindlemar_tavolin_TavolinPlugin_Advise(jri.env(), jri.newPluginObject(&embed.npp),
                                                           deeds.observerDoing(jri, deed, event.method));
            module.host.forgetCalls();
            {
                FreedMemoryWatch freed;
                event.raise(browser.child.window, viewer.window, jri, &embed.npp);
                EXPECT_EQ(1, deeds.performed);
                EXPECT_EQ(std::vector<std::string>(), freed.writtenAfterDelete());
            }
            MSG msg;
            EXPECT_FALSE(PeekMessageA(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE))
                << "a thread message " << msg.message << " posted to window 0";
            takeUrlNotices(viewer.window);
            if (deed != DEED_DESTROY_EMBED) continue;
            EXPECT_EQ(nullptr, embed.npp.pdata);
            EXPECT_TRUE(takePosted(viewer.window, VWM_PAINT).empty())
                << "no paint for a viewer that was stopped";
            EXPECT_TRUE(module.host.callsTo("geturlnotify").empty())
                << "no world asked for an embed that has gone";
        }
    }
}

// SetWorld from inside the events at the edges of a run: the last-frame
// event is not raised again, the world the inner call asked for is the one
// that stays (with its record and file, none left behind at the end), and
// nothing is posted to window 0.
TEST_F(ObserverTest, SetWorldFromInsideTheEdgeEvents) {
    for (const char* method : {"OnBeforeFirstFrame", "OnAfterLastFrame"}) {
        SCOPED_TRACE(method);
        SetUp();
        jref self = jri.newPluginObject(&embed->npp);
        std::vector<NPStream> streams(4);
        size_t opened = 0;
        // A browser that delivers the first bytes of a world before NPN_GetURLNotify returns.
        host.onCall = [&](const BrowserCall& call) {
            if (call.name != "geturlnotify" || opened == streams.size()) return;
            NPStream& stream = streams[opened++];
            stream.url = strdup(call.url.c_str());
            stream.notifyData = call.notifyData;
            stream.end = 100;
            uint16 type;
            if (NPP_NewStream(call.instance, nullptr, &stream, 0, &type) != NPERR_NO_ERROR) return;
            char bytes[] = "KVWpart";
            NPP_Write(call.instance, &stream, 0, 7, bytes);
        };
        int calls = 0;
        advise(jri.newObserver([&](const JriCall& made) {
            if (made.name != method || calls++) return;
            native_brindlemar_tavolin_TavolinPlugin_SetWorld(jri.env(), self,
                                                             jri.newString("http://x/inner.kvw"));
        }));
        strcpy(instance().worldUrl, "http://x/edges/w.kvw");
        jri.forgetCalls();
        host.forgetCalls();
        if (method == std::string("OnBeforeFirstFrame"))
            viewerReady();
        else
            native_brindlemar_tavolin_TavolinPlugin_SetWorld(jri.env(), self,
                                                             jri.newString("http://x/outer.kvw"));
        EXPECT_EQ(1, calls) << "the event is raised once";
        auto asked = host.callsTo("geturlnotify");
        ASSERT_EQ(1u, asked.size());
        EXPECT_EQ("http://x/inner.kvw", asked[0].url);
        ASSERT_NE(nullptr, instance().worldRecord) << "the inner world's record is kept";
        EXPECT_EQ(&streams[0], instance().worldRecord->stream);
        EXPECT_EQ(1u, folder.files().size());
        MSG msg;
        EXPECT_FALSE(PeekMessageA(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE))
            << "a thread message " << msg.message << " posted to window 0";
        EXPECT_TRUE(takePosted(viewer.window, VWM_PAINT).empty()) << "no paint for a viewer that was stopped";
        takeUrlNotices(viewer.window);
        host.onCall = nullptr;
        TearDown();
        EXPECT_TRUE(folder.files().empty());
        for (size_t i = 0; i < opened; ++i)
            free(const_cast<char*>(streams[i].url));
    }
}

// A script's request never reaches a handle that the ready report was refused for.
TEST_F(ObserverTest, RefusedViewerHandleGetsNoScriptRequests) {
    browser.frame.log.clear();
    send(PWM_VIEWER_READY, reinterpret_cast<WPARAM>(browser.frame.window));
    jref self = jri.newPluginObject(&embed->npp);
    JavaValue counter = jri.callNative(self, "GetCounter", {javaShort(3)});
    EXPECT_EQ(0, counter.intValue);
    EXPECT_FALSE(browser.frame.receivedAny(VWM_GET_COUNTER));
}

// Advise holds the observer through the environment the script called it
// with, also while the browser answers no environment of its own.
TEST_F(ObserverTest, AdviseHoldsTheObserverThroughItsOwnEnvironment) {
    int before = jri.liveGlobalRefs();
    jref observer = jri.newObserver();
    host.javaEnv = nullptr;
    advise(observer);
    EXPECT_EQ(observer, jri.referentOf(instance().observer));
    EXPECT_EQ(before + 1, jri.liveGlobalRefs());
    host.javaEnv = jri.env();
    jri.forgetCalls();
    send(PWM_MOUSE_ENTER);
    EXPECT_EQ(std::vector<std::string>{"OnMouseEnter()"}, observed(jri));
}

// SetWorld from inside the last event of an embed that the browser is
// ending asks for no world: nothing would ever end its stream or file.
TEST_F(ObserverTest, SetWorldWhileTheEmbedEndsAsksForNothing) {
    jref self = jri.newPluginObject(&embed->npp);
    advise(jri.newObserver([&](const JriCall& made) {
        if (made.name == "OnAfterLastFrame")
            native_brindlemar_tavolin_TavolinPlugin_SetWorld(jri.env(), self,
                                                             jri.newString("http://x/late.kvw"));
    }));
    host.forgetCalls();
    NPP_Destroy(&embed->npp, nullptr);
    EXPECT_TRUE(host.callsTo("geturlnotify").empty());
    EXPECT_TRUE(folder.files().empty());
}

// The observer's handler of the last event runs a message loop (a dialog, a
// synchronous request), in which the browser delivers the page's world
// stream: whether the embed ends or a script's SetWorld gives the world up,
// the stream is ended and no record or file is left behind.
TEST_F(ObserverTest, APageStreamInsideTheLastEventLeavesNothingBehind) {
    host.behaveLikeRealBrowser(&module.table, Delivery::NONE);
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "during NPP_Destroy" : "during SetWorld");
        // A fresh embed, which still takes the page's own stream.
        embed.reset(new Embed);
        embed->setWindow(window);
        jref self = jri.newPluginObject(&embed->npp);
        NPStream* arrived = nullptr;
        bool taken = false;
        advise(jri.newObserver([&](const JriCall& made) {
            if (made.name != "OnAfterLastFrame" || arrived) return;
            arrived = host.openStream(&embed->npp, "http://x/page.kvw", nullptr, false, 100);
            taken = arrived && host.writeStream(arrived, "KVW, half a world");
        }));
        if (destroy)
            NPP_Destroy(&embed->npp, nullptr);
        else
            native_brindlemar_tavolin_TavolinPlugin_SetWorld(jri.env(), self, jri.newString("http://x/next.kvw"));
        EXPECT_TRUE(taken) << "the page's stream was taken inside the event";
        EXPECT_FALSE(arrived && host.isOpen(arrived)) << "the stream is ended";
        EXPECT_TRUE(folder.files().empty()) << "the stream's temp file is left behind";
        if (!destroy) {
            EXPECT_EQ(nullptr, instance().worldRecord);
            EXPECT_EQ(nullptr, instance().awaitingBrowser.head);
        }
    }
}

// The viewer may answer a script's request only after something that runs a
// message loop (here its out-of-video-memory report, whose box's loop the
// browser uses to end the embed): the request's native touches nothing of
// the instance afterwards.
TEST_F(ObserverTest, EmbedEndedWhileAScriptRequestWaits) {
    jref ints = jri.newIntArray({0}), floats = jri.newFloatArray({0});
    const struct {
        const char* method;
        UINT request;
        std::function<void(JRIEnv*, jref)> call;
    } requests[] = {
        {"GetEntityPosition", VWM_GET_ENTITY_POSITION,
         [&](JRIEnv* env, jref self) {
             native_brindlemar_tavolin_TavolinPlugin_GetEntityPosition(env, self, 4, ints, ints, ints, floats,
                                                                       floats, floats);
         }},
        {"GetCounter", VWM_GET_COUNTER,
         [](JRIEnv* env, jref self) { native_brindlemar_tavolin_TavolinPlugin_GetCounter(env, self, 3); }},
        {"SetViewpointPosition", WM_COPYDATA,
         [](JRIEnv* env, jref self) {
             native_brindlemar_tavolin_TavolinPlugin_SetViewpointPosition(env, self, 1, 2, 3, 0.5f, 1.5f,
                                                                          2.5f);
         }},
    };
    for (const auto& r : requests) {
        SCOPED_TRACE(r.method);
        SetUp();
        instance().viewerWindow = viewer.window;
        BrowserDeeds deeds(module.table, &embed->npp, browser);
        viewer.watcher = [&](const ReceivedMessage& m) {
            if (m.message != r.request || deeds.performed) return;
            deeds.insideNextMessageBox(DEED_DESTROY_EMBED);
            SendMessageA(browser.child.window, PWM_OUT_OF_VIDEO_MEMORY, 0, 0);
        };
        jref self = jri.newPluginObject(&embed->npp);
        FreedMemoryWatch freed;
        r.call(jri.env(), self);
        EXPECT_EQ(1, deeds.performed);
        EXPECT_EQ(nullptr, embed->npp.pdata);
        EXPECT_EQ(std::vector<std::string>(), freed.writtenAfterDelete());
        EXPECT_EQ(std::vector<int32>{0}, jri.intArray(ints)) << "nothing read from the instance that went";
        EXPECT_EQ(std::vector<float>{0}, jri.floatArray(floats));
        viewer.watcher = nullptr;
    }
}

// An observer object of the browser's scripting objects hears the same
// events as invokes of the same names, in the same argument orders, ints as
// Int32 and floats as Double, each result released after the call; one that
// answers false changes no handler's result.
TEST(ObserverObject, EventsArriveAsInvokes) {
    for (bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "the observer answers true" : "the observer answers false");
        StartedModule module(0x001B);
        ScriptRuntime& script = module.host.script;
        TestFolder folder;
        BrowserWindow browser;
        RecordingWindow viewer{nullptr, 20, 20, false};
        NPWindow window = browser.npWindow();
        auto embed = std::make_unique<Embed>();
        embed->setWindow(window);
        NPObject* object = nullptr;
        ASSERT_EQ(NPERR_NO_ERROR, module.table.getvalue(&embed->npp, NPPVpluginScriptableNPObject, &object));
        NPObject* observer = script.newObserver(nullptr, answers);
        ScriptValue result;
        ASSERT_TRUE(script.invoke(object, "Advise", {scriptObject(observer)}, result));
        embed->instance().viewerWindow = viewer.window;
        script.forgetCalls();

        auto send = [&](UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
            return SendMessageA(browser.child.window, message, wParam, lParam);
        };
        EXPECT_EQ(0, send(PWM_ENTITY_CREATED, 5, 9));
        EXPECT_EQ(0, send(PWM_ENTITY_ACTIVATED, 5, 9));
        EXPECT_EQ(0, send(PWM_KCL_EVENT, 5, 9));
        EXPECT_EQ(0, send(PWM_MOUSE_ENTER));
        EXPECT_EQ(0, send(PWM_MOUSE_LEAVE));
        EXPECT_EQ(0, send(PWM_GET_MOVEMENT_VALUES));
        ViewpointMovedRecord moved = {1, -2, 3, 0.5f, 1.5f, -2.5f};
        COPYDATASTRUCT copy = {CD_VIEWPOINT_MOVED, sizeof moved, &moved};
        EXPECT_EQ(1, send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy)));
        EXPECT_EQ(1u, viewer.received(WM_COPYDATA).size()) << "the movement values still answer the viewer";
        embed.reset();

        std::vector<std::string> heard, order;
        for (const ScriptRuntimeCall& made : script.calls) {
            if (made.name == "invoke") {
                EXPECT_EQ(observer, made.object);
                std::string text = made.identifier + "(";
                for (size_t i = 0; i < made.arguments.size(); ++i) {
                    const ScriptValue& value = made.arguments[i];
                    bool real = made.identifier == "OnViewpointMove" && i >= 3;
                    EXPECT_EQ(real ? NPVariantType_Double : NPVariantType_Int32, value.type)
                        << made.identifier << " argument " << i;
                    text += (i ? ", " : "") + describeScriptValue(value);
                }
                heard.push_back(text + ")");
            }
            if (made.name == "invoke" || made.name == "releasevariantvalue") order.push_back(made.name);
        }
        EXPECT_EQ((std::vector<std::string>{
                      "OnCreateEntityComplete(9, 5)", "OnActivateEntity(9, 5)", "OnKCLEvent(5, 9)",
                      "OnMouseEnter()", "OnMouseLeave()", "OnGetMovementValues()",
                      "OnViewpointMove(1, -2, 3, 0.5, 1.5, -2.5)", "OnAfterLastFrame()"}),
                  heard);
        for (size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(i % 2 ? "releasevariantvalue" : "invoke", order[i]) << "call " << i;
        EXPECT_EQ(1u, script.referenceCount(observer)) << "the embed let go of its observer";
        EXPECT_EQ(1u, script.referenceCount(object)) << "and of its own reference to the object";
        script.release(object);
        script.release(observer);
        EXPECT_EQ(0, script.liveCreatedObjects());
        EXPECT_TRUE(script.faults.empty()) << script.faults.front();
    }
}

// By the time the observer hears OnAfterLastFrame the viewer is gone: a
// request from inside the event reaches the old viewer window no more, and a
// SetWorld there finds no process handle to end and close a second time (its
// value may already name another handle of the browser).
TEST_F(ObserverTest, LastFrameComesAfterTheViewerIsGone) {
    jref self = jri.newPluginObject(&embed->npp);
    HANDLE processSeen = INVALID_HANDLE_VALUE;
    HWND windowSeen = viewer.window;
    advise(jri.newObserver([&](const JriCall& made) {
        if (made.name != "OnAfterLastFrame") return;
        processSeen = instance().viewerProcess;
        windowSeen = instance().viewerWindow;
        native_brindlemar_tavolin_TavolinPlugin_GetCounter(jri.env(), self, 3);
        native_brindlemar_tavolin_TavolinPlugin_SetWorld(jri.env(), self, jri.newString("http://x/next.kvw"));
    }));
    instance().viewerWindow = viewer.window;
    instance().viewerProcess =
        CreateEventA(nullptr, FALSE, FALSE, nullptr); // stands for the viewer's process
    native_brindlemar_tavolin_TavolinPlugin_SetWorld(jri.env(), self, jri.newString("http://x/first.kvw"));
    EXPECT_EQ(nullptr, processSeen) << "the closed handle is forgotten before the event";
    EXPECT_EQ(nullptr, windowSeen);
    EXPECT_FALSE(viewer.receivedAny(VWM_GET_COUNTER));
}
