// The plug-in with the reference viewer and watchdog installed instead of
// the doubles: a world streamed by the host shows in the viewer, the viewer
// answers requests from its model, fetches and reads what the world names,
// opens links, and ends when the embed does.
#include <cstring>
#include <list>
#include <string>

#include "Embed.h"
#include "ImportPatch.h"
#include "JriEnvironment.h"
#include "PluginProcess.h"
#include "Snapshot.h"
#include "TestFolder.h"
#include "ViewerDoubles.h"
#include "scripting/ClassGlue.h"
#include "viewer/Atoms.h"
#include "viewer/Encoding.h"
#include "viewer/protocol.h"

#include <algorithm>

namespace {

std::string besideTheTempFolder(const char* name) {
    char temp[MAX_PATH];
    DWORD length = GetTempPathA(MAX_PATH, temp);
    return std::string(temp, length) + name + std::to_string(GetCurrentProcessId());
}

// Counts the WM_CLOSE messages the plug-in posts.
int closesPosted;
BOOL WINAPI countingPostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
ImportPatch* postPatch;
BOOL WINAPI countingPostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) ++closesPosted;
    auto post = reinterpret_cast<BOOL(WINAPI*)(HWND, UINT, WPARAM, LPARAM)>(postPatch->original);
    return post(window, message, wParam, lParam);
}

class ReferenceTest : public ::testing::Test {
  protected:
    ReferenceTest() {
        char program[MAX_PATH];
        GetModuleFileNameA(nullptr, program, MAX_PATH);
        std::string folder(program);
        setInstallFolder(folder.substr(0, folder.find_last_of('\\')) + "\\reference");
        SetEnvironmentVariableA("TAVOLIN_VIEWER_SNAPSHOT", snapshot.c_str());
        // The browser serves the plug-in's requests later, from its own loop.
        host.onCall = [&](const BrowserCall& call) {
            if (call.name == "geturlnotify") requests.push_back(call);
        };
    }
    ~ReferenceTest() override {
        embed.reset();
        SetEnvironmentVariableA("TAVOLIN_VIEWER_SNAPSHOT", nullptr);
        DeleteFileA(snapshot.c_str());
    }
    void SetUp() override {
        embed.reset(new Embed);
        embed->setWindow(window);
    }
    PluginInstance& instance() { return embed->instance(); }

    // Streams a file of the samples folder as the browser would.
    void stream(const std::string& name, void* notifyData) {
        std::string bytes = fileBytes(std::string(TAVOLIN_SAMPLES) + "/" + name);
        streams.emplace_back();
        NPStream& s = streams.back();
        urls.push_back("http://test/samples/" + name);
        s.url = urls.back().c_str();
        s.end = static_cast<uint32>(bytes.size());
        s.notifyData = notifyData;
        uint16 type;
        if (bytes.empty() || NPP_NewStream(&embed->npp, nullptr, &s, 0, &type) != NPERR_NO_ERROR) {
            NPP_URLNotify(&embed->npp, s.url, NPRES_NETWORK_ERR, notifyData);
            return;
        }
        for (size_t at = 0; at < bytes.size(); at += 1000) {
            std::string piece = bytes.substr(at, 1000);
            NPP_Write(&embed->npp, &s, static_cast<int32>(at), static_cast<int32>(piece.size()), &piece[0]);
        }
        NPP_DestroyStream(&embed->npp, &s, NPRES_DONE);
        if (notifyData) NPP_URLNotify(&embed->npp, s.url, NPRES_DONE, notifyData);
    }
    void serveRequests() {
        while (!requests.empty()) {
            BrowserCall call = requests.front();
            requests.pop_front();
            stream(call.url.substr(call.url.find_last_of('/') + 1), call.notifyData);
        }
    }
    bool startWorld() {
        stream("city.kvw", nullptr);
        return pumpUntil([&] { return instance().state == STATE_RUNNING; });
    }
    // Asks the viewer as a script request would, with the plug-in's atoms.
    std::string stringProperty(const char* first, const char* second) {
        RequestAtoms atoms(first, second);
        ATOM reply = static_cast<ATOM>(
            SendMessageA(instance().viewerWindow, VWM_GET_STRING_PROPERTY, atomPair(atoms[0], atoms[1]), 0));
        char text[ATOM_NAME_SIZE];
        readAtomName(reply, text);
        if (reply) GlobalDeleteAtom(reply);
        return text;
    }
    int32 longProperty(const char* first, const char* second) {
        RequestAtoms atoms(first, second);
        return static_cast<int32>(
            SendMessageA(instance().viewerWindow, VWM_GET_LONG_PROPERTY, atomPair(atoms[0], atoms[1]), 0));
    }
    // The viewer's latest picture, read until it is whole: the one read is
    // the one answered, since a second read can meet the next paint's move.
    Picture shown() {
        Picture picture;
        pumpUntil([&] {
            picture = Picture(fileBytes(snapshot));
            return picture.complete();
        });
        return picture;
    }
    DWORD viewerProcessId() { return GetProcessId(instance().viewerProcess); }

    JriEnvironment jri;
    ModuleWithJava module{jri};
    BrowserHost& host = module.host;
    // Made before the test's temp folder replaces the process's own.
    std::string snapshot = besideTheTempFolder("view-") + ".bmp";
    TestFolder folder;
    BrowserWindow browser{400, 300};
    NPWindow window = browser.npWindow();
    std::unique_ptr<Embed> embed;
    std::list<BrowserCall> requests;
    std::list<NPStream> streams;
    std::list<std::string> urls;
};

bool closeTo(COLORREF actual, COLORREF expected) {
    auto close = [](int a, int b) { return a - b <= 3 && b - a <= 3; };
    return close(GetRValue(actual), GetRValue(expected)) && close(GetGValue(actual), GetGValue(expected)) &&
           close(GetBValue(actual), GetBValue(expected));
}

} // namespace

TEST_F(ReferenceTest, TheWorldShows) {
    ASSERT_TRUE(startWorld());
    EXPECT_FALSE(folder.exists("temp.kvw"));
    Picture picture = shown();
    ASSERT_EQ(400, picture.width);
    ASSERT_EQ(300, picture.height);
    EXPECT_EQ(RGB(0x20, 0x30, 0x40), picture.at(2, 2)) << "the background in a corner";
    // The tower stands in the middle, its front face lit at 0.45 + 0.55 * 0.43.
    EXPECT_TRUE(closeTo(picture.at(200, 150), RGB(153, 131, 43))) << std::hex << picture.at(200, 150);
    bool redLeft = false, blueRight = false;
    for (int x = 0; x < 200; ++x)
        for (int y = 100; y < 250; ++y) {
            COLORREF c = picture.at(x, y), d = picture.at(399 - x, y);
            redLeft = redLeft || (GetRValue(c) > 2 * GetGValue(c) && GetRValue(c) > 2 * GetBValue(c));
            blueRight = blueRight || (GetBValue(d) > GetRValue(d) + 60 && GetBValue(d) > GetGValue(d));
        }
    EXPECT_TRUE(redLeft) << "the red house on the left";
    EXPECT_TRUE(blueRight) << "the blue house on the right";
}

TEST_F(ReferenceTest, RequestsAreAnsweredFromTheModel) {
    ASSERT_TRUE(startWorld());
    HWND view = instance().viewerWindow;
    EXPECT_EQ("Brindle Square", stringProperty("city", "name"));
    EXPECT_EQ(3, longProperty("house", "height"));
    // The URL notices are posted: they arrive after the ready report.
    EXPECT_TRUE(pumpUntil([&] { return !stringProperty("world", "url").empty(); }));
    EXPECT_EQ("http://test/samples/city.kvw", stringProperty("world", "url"));
    EXPECT_EQ("http://test/samples", stringProperty("world", "base"));
    EXPECT_EQ(4, longProperty("plugin", "4")) << "the viewer asked the plug-in for its level";

    SendMessageA(view, VWM_SET_COUNTER, int16Param(1), 41);
    SendMessageA(view, VWM_MOD_COUNTER, int16Param(1), 1);
    EXPECT_EQ(42, SendMessageA(view, VWM_GET_COUNTER, int16Param(1), 0));
    SendMessageA(view, VWM_SET_MARKER, int16Param(2), int16Param(-2));
    EXPECT_EQ(-2, int16Result(SendMessageA(view, VWM_GET_MARKER, int16Param(2), 0)));
    RequestAtoms bell("doorbell");
    SendMessageA(view, VWM_SET_TRIGGER, int16Param(-1), bell[0]);
    EXPECT_EQ(-1, int16Result(SendMessageA(view, VWM_GET_TRIGGER, 0, bell[0])));
    EXPECT_EQ(0, int16Result(SendMessageA(view, VWM_GET_TRIGGER, 0, 0))) << "an unknown trigger reads 0";
    EXPECT_TRUE(boolResult(SendMessageA(view, VWM_GET_ENTITY_SHOW_STATE, 0, 1)));
    EXPECT_FALSE(boolResult(SendMessageA(view, VWM_GET_ENTITY_SHOW_STATE, 0, 6))) << "the hidden ghost";
}

TEST_F(ReferenceTest, FetchAndReadArrive) {
    ASSERT_TRUE(startWorld());
    ASSERT_TRUE(pumpUntil([&] { return requests.size() == 2; }));
    // The world's relative names, taken against the world's base URL: the
    // browser would take them against the page.
    EXPECT_EQ("http://test/samples/palette.txt", requests.front().url);
    EXPECT_EQ("http://test/samples/heights.dat", requests.back().url);
    serveRequests();
    std::string heights = fileBytes(std::string(TAVOLIN_SAMPLES) + "/heights.dat");
    ASSERT_TRUE(pumpUntil([&] { return longProperty("read", "1") != 0; }));
    EXPECT_EQ(static_cast<int32>(heights.size()), longProperty("read", "1"));
    EXPECT_EQ(heights.substr(0, 200), stringProperty("read", "1"));
    ASSERT_TRUE(pumpUntil([&] { return !stringProperty("fetch", "1").empty(); }));
    EXPECT_EQ("warm palette", stringProperty("fetch", "1"));
    ASSERT_TRUE(pumpUntil([&] { return folder.files().empty(); }))
        << "the viewer released its fetch and read, but left " << folder.files().front();
}

TEST_F(ReferenceTest, ClickedLinkOpensTheComposedUrl) {
    ASSERT_TRUE(startWorld());
    Picture picture = shown();
    // The gate is the only white box: find it on screen and click it.
    POINT gate = {-1, -1};
    for (int y = 0; y < picture.height && gate.x < 0; ++y)
        for (int x = 0; x < picture.width && gate.x < 0; ++x) {
            COLORREF c = picture.at(x, y);
            if (GetRValue(c) > 150 && GetRValue(c) == GetGValue(c) && GetGValue(c) == GetBValue(c))
                gate = {x + 1, y + 1};
        }
    ASSERT_GE(gate.x, 0) << "the gate is in view";
    host.forgetCalls();
    PostMessageA(instance().viewerWindow, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(gate.x, gate.y));
    ASSERT_TRUE(pumpUntil([&] { return !host.callsTo("geturl").empty(); }));
    EXPECT_EQ("http://test/samples/next.kvw", host.callsTo("geturl")[0].url);
    EXPECT_EQ("_top", host.callsTo("geturl")[0].target);
}

TEST_F(ReferenceTest, DestroyEndsTheViewerWithOneClose) {
    ASSERT_TRUE(startWorld());
    DWORD viewer = viewerProcessId();
    closesPosted = 0;
    ImportPatch patch("user32.dll", "PostMessageA", reinterpret_cast<void*>(countingPostMessage));
    postPatch = &patch;
    NPP_Destroy(&embed->npp, nullptr);
    postPatch = nullptr;
    DWORD exitCode = 1;
    EXPECT_TRUE(processEnded(viewer, &exitCode));
    EXPECT_EQ(0u, exitCode);
    EXPECT_EQ(1, closesPosted);
}

TEST_F(ReferenceTest, MalformedWorldIsReportedAsFailed) {
    streams.emplace_back();
    NPStream& s = streams.back();
    s.url = "http://test/bad.kvw";
    uint16 type;
    ASSERT_EQ(NPERR_NO_ERROR, NPP_NewStream(&embed->npp, nullptr, &s, 0, &type));
    std::string bytes = "KVW 1\nentity 1 box\n";
    NPP_Write(&embed->npp, &s, 0, static_cast<int32>(bytes.size()), &bytes[0]);
    NPP_DestroyStream(&embed->npp, &s, NPRES_DONE);
    ASSERT_NE(nullptr, instance().viewerProcess);
    DWORD viewer = viewerProcessId();
    EXPECT_TRUE(pumpUntil([&] { return instance().state == STATE_FAILED; }));
    DWORD exitCode = 0;
    EXPECT_TRUE(processEnded(viewer, &exitCode));
    EXPECT_EQ(1u, exitCode) << "a failed start ends the viewer";
}

namespace {

JavaValue intValue(long long value, char type = 'I') {
    JavaValue v;
    v.type = type;
    v.intValue = value;
    return v;
}

JavaValue objectValue(jref object, char type = 'L') {
    JavaValue v;
    v.type = type;
    v.object = object;
    return v;
}

} // namespace

// The status line names the world as the file gave it: a page that adds an
// entity as soon as it hears of the first frame, inside the viewer's ready
// report and so before the viewer's first status text, changes nothing there.
TEST_F(ReferenceTest, StatusLineCountsTheWorldAsLoaded) {
    register_brindlemar_tavolin_TavolinPlugin(jri.env());
    jref script = jri.newPluginObject(&embed->npp);
    int32 created = 0;
    jref observer = jri.newObserver([&](const JriCall& event) {
        if (event.name != "OnBeforeFirstFrame") return;
        std::vector<JavaValue> lamp = {objectValue(jri.newString("lamp"))};
        created = static_cast<int32>(jri.callNative(script, "CreateEntity", lamp).intValue);
    });
    jri.callNative(script, "Advise", {objectValue(observer)});
    ASSERT_TRUE(startWorld());
    EXPECT_EQ(7, created) << "the entity was made inside the ready report";
    ASSERT_TRUE(pumpUntil([&] { return !host.callsTo("status").empty(); }));
    EXPECT_EQ("Tavolin viewer: 6 entities", host.callsTo("status")[0].text);
    jri.callNative(script, "Advise", {objectValue(nullptr)});
    EXPECT_TRUE(jri.faults.empty()) << jri.faults.front();
}

TEST_F(ReferenceTest, ScriptsRoundTripThroughTheViewer) {
    register_brindlemar_tavolin_TavolinPlugin(jri.env());
    ASSERT_TRUE(startWorld());
    jref script = jri.newPluginObject(&embed->npp);
    auto call = [&](const char* method, std::vector<JavaValue> arguments) {
        return jri.callNative(script, method, arguments);
    };
    call("SetCounter", {intValue(4, 'S'), intValue(-70000)});
    EXPECT_EQ(-70000, call("GetCounter", {intValue(4, 'S')}).intValue);
    call("SetTrigger", {objectValue(jri.newString("doorbell")), intValue(-3, 'S')});
    EXPECT_EQ(-3, call("GetTrigger", {objectValue(jri.newString("doorbell"))}).intValue);
    call("SetStringProperty", {objectValue(jri.newString("gate")), objectValue(jri.newString("sign")),
                               objectValue(jri.newString("Exit"))});
    EXPECT_EQ("Exit", jri.stringText(call("GetStringProperty", {objectValue(jri.newString("gate")),
                                                                objectValue(jri.newString("sign"))})
                                         .object));

    std::vector<std::string> events;
    jref observer = jri.newObserver([&](const JriCall& event) {
        events.push_back(event.name);
        // The script answers the viewer's movement question: a step forward.
        if (event.name == "OnGetMovementValues")
            call("SetMovementValues", {intValue(10, 'S'), intValue(0, 'S'), intValue(0, 'S'),
                                       intValue(0, 'S'), intValue(0, 'S'), intValue(0, 'S')});
    });
    call("Advise", {objectValue(observer)});
    int32 created = static_cast<int32>(call("CreateEntity", {objectValue(jri.newString("lamp"))}).intValue);
    EXPECT_EQ(7, created);
    ASSERT_TRUE(pumpUntil(
        [&] { return std::find(events.begin(), events.end(), "OnCreateEntityComplete") != events.end(); }));

    call("SetEntityPosition", {intValue(created), intValue(3), intValue(1), intValue(-4),
                               JavaValue{'F', 0, 2.5}, JavaValue{'F', 0, 1.0}, JavaValue{'F', 0, 0.5}});
    jref x = jri.newIntArray({0}), y = jri.newIntArray({0}), z = jri.newIntArray({0});
    jref w = jri.newFloatArray({0}), h = jri.newFloatArray({0}), d = jri.newFloatArray({0});
    call("GetEntityPosition",
         {intValue(created), objectValue(x, '['), objectValue(y, '['), objectValue(z, '['),
          objectValue(w, '['), objectValue(h, '['), objectValue(d, '[')});
    EXPECT_EQ((std::vector<int32>{3}), jri.intArray(x));
    EXPECT_EQ((std::vector<int32>{-4}), jri.intArray(z));
    EXPECT_EQ((std::vector<float>{2.5f}), jri.floatArray(w));

    int32 before = longProperty("viewpoint", "z");
    call("EnableGetMovementValues", {intValue(1, 'Z')});
    EXPECT_TRUE(pumpUntil([&] { return longProperty("viewpoint", "z") >= before + 2; }))
        << "the viewer moves by the script's movement values";
    call("EnableGetMovementValues", {intValue(0, 'Z')});
    // The observer's callback uses this test's locals: it must hear nothing
    // once the test has ended.
    call("Advise", {objectValue(nullptr)});
    EXPECT_TRUE(jri.faults.empty()) << jri.faults.front();
}

// The reference viewer against a browser that runs plug-ins in a process of
// their own: while the observer's handler of OnCreateEntityComplete runs
// (the browser's windows neutered), the page places the new entity and asks
// where it is, and the viewer's reply, sent to the window it was given,
// arrives before GetEntityPosition reads it.
TEST_F(ReferenceTest, InAPluginProcessAPageHandlerAsksTheViewer) {
    bool wasOn = pluginProcess();
    setPluginProcess(true);
    register_brindlemar_tavolin_TavolinPlugin(jri.env());
    ASSERT_TRUE(startWorld());
    jref script = jri.newPluginObject(&embed->npp);
    auto call = [&](const char* method, std::vector<JavaValue> arguments) {
        return jri.callNative(script, method, arguments);
    };
    std::vector<int32> position;
    bool handled = false;
    jref x = jri.newIntArray({0}), y = jri.newIntArray({0}), z = jri.newIntArray({0});
    jref w = jri.newFloatArray({0}), h = jri.newFloatArray({0}), d = jri.newFloatArray({0});
    jref observer = jri.newObserver([&](const JriCall& event) {
        if (event.name != "OnCreateEntityComplete" || handled) return;
        handled = true;
        int32 created = static_cast<int32>(event.arguments.at(0).intValue);
        call("SetEntityPosition", {intValue(created), intValue(3), intValue(1), intValue(-4),
                                   JavaValue{'F', 0, 2.5}, JavaValue{'F', 0, 1.0}, JavaValue{'F', 0, 0.5}});
        call("GetEntityPosition",
             {intValue(created), objectValue(x, '['), objectValue(y, '['), objectValue(z, '['),
              objectValue(w, '['), objectValue(h, '['), objectValue(d, '[')});
        position = {jri.intArray(x).at(0), jri.intArray(z).at(0)};
    });
    call("Advise", {objectValue(observer)});
    long before = neuteringFigures().calls;
    call("CreateEntity", {objectValue(jri.newString("lamp"))});
    ASSERT_TRUE(pumpUntil([&] { return handled; }));
    EXPECT_GT(neuteringFigures().calls, before) << "the handler ran with the browser's windows neutered";
    EXPECT_EQ((std::vector<int32>{3, -4}), position) << "the viewer's reply arrived inside the handler";
    EXPECT_EQ((std::vector<float>{2.5f}), jri.floatArray(w));
    call("Advise", {objectValue(nullptr)});
    EXPECT_TRUE(jri.faults.empty()) << jri.faults.front();
    setPluginProcess(wasOn);
}
