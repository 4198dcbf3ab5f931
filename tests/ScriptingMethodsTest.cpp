// The 35 scripting methods, driven the way browsers drive them: through the
// JRI natives (by name, as the Java runtime calls them, and through their stub
// forms) and through the embed's scriptable object, from one table of cases
// for both, so that the two bridges cannot drift apart: message numbers and
// parameters, atom texts and WM_COPYDATA records, replies and their results,
// neutral answers without a viewer or a live embed, and the methods that do
// not talk to the viewer.
#include "PluginProcess.h"
#include "ScriptingFixture.h"
#include "viewer/Links.h"

namespace {

struct RequestCase {
    const char* method;
    std::vector<Arg> args;
    UINT message;
    Param wParam, lParam;
    const char* replyText = nullptr; // the viewer answers with an atom of this text
};

// Every method that sends to the viewer, with the message it sends.
std::vector<RequestCase> requestCases() {
    return {
        {"SetCounter",
         {S(-2), I(-100000)},
         VWM_SET_COUNTER,
         V(0xFFFFFFFE),
         V(static_cast<uint32_t>(-100000))},
        {"EnableGetMovementValues", {Z(1)}, VWM_ENABLE_GET_MOVEMENT_VALUES, V(1), V(0)},
        {"EnableOnActivateEntity", {S(-1)}, VWM_ENABLE_ON_ACTIVATE_ENTITY, V(0), V(0xFFFFFFFF)},
        {"GetLongProperty", {T(ONE), T(TWO)}, VWM_GET_LONG_PROPERTY, pairOf(0, 1), V(0)},
        {"GetFloatProperty", {T(ONE), T(TWO)}, VWM_GET_FLOAT_PROPERTY, pairOf(0, 1), V(0)},
        {"SetEntityShowState", {I(77), Z(0x101)}, VWM_SET_ENTITY_SHOW_STATE, V(1), V(77)},
        {"SetViewpoint", {S(0x10003)}, VWM_SET_VIEWPOINT, V(3), V(0)},
        {"SetTrigger", {T("a"), S(-2)}, VWM_SET_TRIGGER, V(0xFFFFFFFE), atomOf(0)},
        {"ModMarker", {S(4), S(-5)}, VWM_MOD_MARKER, V(4), V(0xFFFFFFFB)},
        {"GetMarker", {S(6)}, VWM_GET_MARKER, V(6), V(0)},
        {"SetEntityName", {I(-12), T(ONE)}, VWM_SET_ENTITY_NAME, V(0xFFFFFFF4), atomOf(0)},
        {"SetStringProperty", {T(ONE), T(TWO), T(THREE)}, VWM_SET_STRING_PROPERTY, pairOf(0, 1), atomOf(2)},
        {"SetBoolProperty", {T(ONE), T(TWO), Z(1)}, VWM_SET_BOOL_PROPERTY, pairOf(0, 1), V(1)},
        {"CreateEntity", {T(ONE)}, VWM_CREATE_ENTITY, atomOf(0), V(0)},
        {"EnableOnViewpointMove", {Z(0x100)}, VWM_ENABLE_ON_VIEWPOINT_MOVE, V(0), V(0)},
        {"SetViewpointPosition",
         {I(1), I(-2), I(3), F(0.5), F(1.5), F(-2.5)},
         WM_COPYDATA,
         PLUGIN,
         record(CD_VIEWPOINT_POSITION, {1, 0xFFFFFFFE, 3, bitsOf(0.5f), bitsOf(1.5f), bitsOf(-2.5f)})},
        {"SetMarker", {S(-1), S(3)}, VWM_SET_MARKER, V(0xFFFFFFFF), V(3)},
        {"ModCounter", {S(7), I(0x12345678)}, VWM_MOD_COUNTER, V(7), V(0x12345678)},
        {"GetCounter", {S(9)}, VWM_GET_COUNTER, V(9), V(0)},
        {"EnableMouse", {Z(1)}, VWM_ENABLE_MOUSE, V(1), V(0)},
        {"SetEntityPosition",
         {I(5), I(1), I(2), I(-3), F(0.5), F(1.5), F(2.5)},
         WM_COPYDATA,
         PLUGIN,
         record(CD_ENTITY_POSITION, {5, 1, 2, 0xFFFFFFFD, bitsOf(0.5f), bitsOf(1.5f), bitsOf(2.5f)})},
        {"DeleteEntity", {I(-3)}, VWM_DELETE_ENTITY, V(0), V(0xFFFFFFFD)},
        {"GetTrigger", {T(ONE)}, VWM_GET_TRIGGER, V(0), atomOf(0)},
        {"GetEntityShowState", {I(44)}, VWM_GET_ENTITY_SHOW_STATE, V(0), V(44)},
        {"SetLongProperty", {T(ONE), T(TWO), I(-7)}, VWM_SET_LONG_PROPERTY, pairOf(0, 1), V(0xFFFFFFF9)},
        {"SetFloatProperty", {T(ONE), T(TWO), F(1.0)}, VWM_SET_FLOAT_PROPERTY, pairOf(0, 1), V(0x3F800000)},
        {"GetStringProperty", {T(ONE), T(TWO)}, VWM_GET_STRING_PROPERTY, pairOf(0, 1), V(0), ANSWER},
        {"GetBoolProperty", {T(ONE), T(TWO)}, VWM_GET_BOOL_PROPERTY, pairOf(0, 1), V(0)},
        {"DoEntityGesture", {I(-1), I(2)}, VWM_DO_ENTITY_GESTURE, V(0xFFFFFFFF), V(2)},
        {"GetEntityPosition",
         {I(21), INTS, INTS, INTS, FLOATS, FLOATS, FLOATS},
         VWM_GET_ENTITY_POSITION,
         V(0),
         V(21)},
    };
}

// The methods that answer without asking the viewer.
const std::set<std::string> OWN_RULES = {"GetVersion", "Advise", "GetWorld", "SetWorld", "SetMovementValues"};

} // namespace

TEST_F(ScriptingMethods, EveryRequestReachesTheViewerAsItsMessage) {
    viewerKnown();
    const std::vector<RequestCase> cases = requestCases();
    std::set<std::string> covered = OWN_RULES;
    for (const RequestCase& c : cases)
        for (Bridge bridge : BOTH_BRIDGES) {
            SCOPED_TRACE(std::string(c.method) + " " + bridgeName(bridge));
            covered.insert(c.method);
            answer(0, c.replyText);
            EXPECT_NE('X', callVia(bridge, c.method, c.args).type) << "refused";
            ASSERT_EQ(1u, seen.size()) << "one message to the viewer";
            const Seen& s = seen[0];
            EXPECT_EQ(c.message, s.message);
            std::vector<CarriedAtom> atoms;
            expectParam("wParam", c.wParam, s, 0, atoms);
            expectParam("lParam", c.lParam, s, 1, atoms);
            if (replyAtom) atoms.push_back({replyAtom, c.replyText});
            expectGone(atoms);
            expectNoFaults();
        }
    EXPECT_EQ(30u, cases.size());
    // Together with the five that answer on their own, the table names every
    // registered native.
    EXPECT_EQ(35u, registered.size());
    EXPECT_EQ(registered, covered);
}

TEST_F(ScriptingMethods, RepliesBecomeJavaResults) {
    struct ReplyCase {
        const char* name;
        const char* method;
        std::vector<Arg> args;
        LRESULT reply;
        Expect result;
        const char* replyText;
    };
    const std::string longest(255, 'x');
    const ReplyCase cases[] = {
        {"marker 0x1FFFF", "GetMarker", {S(1)}, 0x1FFFF, Short(-1), nullptr},
        {"marker 0x12345", "GetMarker", {S(1)}, 0x12345, Short(0x2345), nullptr},
        {"trigger 0x1FFFF", "GetTrigger", {T(ONE)}, 0x1FFFF, Short(-1), nullptr},
        {"trigger 0xFFFF", "GetTrigger", {T(ONE)}, 0xFFFF, Short(-1), nullptr},
        {"bool property 256", "GetBoolProperty", {T(ONE), T(TWO)}, 256, Bool(false), nullptr},
        {"bool property 2", "GetBoolProperty", {T(ONE), T(TWO)}, 2, Bool(true), nullptr},
        {"show state 0x100", "GetEntityShowState", {I(1)}, 0x100, Bool(false), nullptr},
        {"show state 1", "GetEntityShowState", {I(1)}, 1, Bool(true), nullptr},
        {"float property pi", "GetFloatProperty", {T(ONE), T(TWO)}, 0x40490FDB, Float(3.1415927), nullptr},
        {"float property 1.0", "GetFloatProperty", {T(ONE), T(TWO)}, 0x3F800000, Float(1.0), nullptr},
        {"long property, all 32 bits",
         "GetLongProperty",
         {T(ONE), T(TWO)},
         static_cast<LRESULT>(0xFEDCBA98),
         Int(static_cast<int32_t>(0xFEDCBA98)),
         nullptr},
        {"counter -5", "GetCounter", {S(2)}, -5, Int(-5), nullptr},
        {"new entity 42", "CreateEntity", {T(ONE)}, 42, Int(42), nullptr},
        {"string property", "GetStringProperty", {T(ONE), T(TWO)}, 0, Text(ANSWER), ANSWER},
        {"string property, 255 characters",
         "GetStringProperty",
         {T(ONE), T(TWO)},
         0,
         Text(longest.c_str()),
         longest.c_str()},
        {"string property, reply 0", "GetStringProperty", {T(ONE), T(TWO)}, 0, Text(""), nullptr},
        {"void request, reply not looked at", "SetCounter", {S(1), I(2)}, 0x12345, NONE, nullptr},
    };
    viewerKnown();
    for (const ReplyCase& c : cases)
        for (Bridge bridge : BOTH_BRIDGES) {
            SCOPED_TRACE(std::string(c.name) + " " + bridgeName(bridge));
            answer(c.reply, c.replyText);
            expectResult(c.result, callVia(bridge, c.method, c.args));
            EXPECT_EQ(1u, seen.size());
            if (replyAtom) expectGone({{replyAtom, c.replyText}});
            expectNoFaults();
        }
}

TEST_F(ScriptingMethods, ALongStringTravelsAsAtomZero) {
    viewerKnown();
    const std::string tooLong(300, 'y');
    for (Bridge bridge : BOTH_BRIDGES) {
        SCOPED_TRACE(bridgeName(bridge));
        callVia(bridge, "SetTrigger", {T(tooLong.c_str()), S(1)});
        ASSERT_EQ(1u, seen.size()) << "the request is still sent";
        EXPECT_EQ(VWM_SET_TRIGGER, seen[0].message);
        EXPECT_EQ(0u, seen[0].lParam);
    }
}

TEST_F(ScriptingMethods, WithoutAViewerEveryRequestAnswersNeutrally) {
    ASSERT_EQ(34u, sizeof neutralCases / sizeof neutralCases[0]);
    const int16 values[6] = {9, 8, 7, 6, 5, 4};
    memcpy(instance().movementValues, values, sizeof values);
    for (const NeutralCase& c : neutralCases)
        for (Bridge bridge : BOTH_BRIDGES) {
            if (c.ownRuleWhenLive) continue;
            SCOPED_TRACE(std::string(c.method) + " " + bridgeName(bridge));
            forgetAllCalls();
            expectNeutral(bridge, c.result, callVia(bridge, c.method, c.args));
        }
    EXPECT_EQ(0, memcmp(values, instance().movementValues, sizeof values)) << "no movement values stored";
}

TEST_F(ScriptingMethods, APeerThatLeadsToNoLiveEmbedAnswersNeutrally) {
    // An embed that knew the viewer and was destroyed; its NPP still holds
    // the instance pointer it had, as a browser's reused handle might.
    _NPP gone = {};
    ASSERT_EQ(NPERR_NO_ERROR, NPP_New(nullptr, &gone, NP_EMBED, 0, nullptr, nullptr, nullptr));
    static_cast<PluginInstance*>(gone.pdata)->viewerWindow = viewer.window;
    void* stale = gone.pdata;
    NPP_Destroy(&gone, nullptr);
    gone.pdata = stale;
    int notAnEmbed[16] = {};

    viewerKnown(); // the fixture's live embed has a viewer, and is not the one asked about
    host.forgetCalls();
    const struct {
        const char* name;
        NPP peer;
    } peers[] = {
        {"destroyed embed", &gone},
        {"null", nullptr},
        {"garbage 0x0BADF00D", reinterpret_cast<NPP>(0x0BADF00D)},
        {"garbage 0xFFFFFFFF", reinterpret_cast<NPP>(0xFFFFFFFF)},
        {"memory that is no NPP", reinterpret_cast<NPP>(notAnEmbed)},
        {"inside the live embed's NPP", reinterpret_cast<NPP>(reinterpret_cast<char*>(&embed->npp) + 4)},
    };
    for (const auto& peer : peers) {
        SCOPED_TRACE(peer.name);
        jref object = jri.newPluginObject(peer.peer);
        for (const NeutralCase& c : neutralCases) {
            SCOPED_TRACE(c.method);
            jri.forgetCalls();
            expectNeutral(c.result, callOn(object, c.method, c.args));
        }
    }
    EXPECT_EQ(nullptr, instance().observer) << "no observer reached the live embed";
}

TEST_F(ScriptingMethods, NullAndUnusableArgumentsAnswerNeutrally) {
    struct NullCase {
        const char* name;
        const char* method;
        std::vector<Arg> args;
        Expect result;
        std::vector<std::string> calls; // asked of the environment after the peer
        int faults = 0;                 // the environment's complaints about what it was handed
    };
    const std::vector<std::string> none;
    const NullCase cases[] = {
        {"trigger name", "SetTrigger", {NULL_OBJECT, S(1)}, NONE, none},
        {"entity name", "SetEntityName", {I(1), NULL_OBJECT}, NONE, none},
        {"new entity", "CreateEntity", {NULL_OBJECT}, Int(-1), none},
        {"trigger to read", "GetTrigger", {NULL_OBJECT}, Short(0), none},
        {"second name of a pair", "GetLongProperty", {T(ONE), NULL_OBJECT}, Int(0), none},
        {"first name of a pair", "SetBoolProperty", {NULL_OBJECT, T(TWO), Z(1)}, NONE, none},
        {"string value", "SetStringProperty", {T(ONE), T(TWO), NULL_OBJECT}, NONE, none},
        {"string property", "GetStringProperty", {NULL_OBJECT, T(TWO)}, Text(""), {"NewStringUTF"}},
        {"string the environment cannot read",
         "SetStringProperty",
         {T(ONE), T(TWO), NOT_A_STRING},
         NONE,
         {"GetStringUTFChars", "GetStringUTFChars", "GetStringUTFChars"},
         1},
        {"world URL", "SetWorld", {NULL_OBJECT}, NONE, none},
        {"an array of the position",
         "GetEntityPosition",
         {I(1), INTS, INTS, INTS, FLOATS, NULL_ARRAY, FLOATS},
         NONE,
         none},
        {"an array without element 0",
         "GetEntityPosition",
         {I(1), INTS, EMPTY, INTS, FLOATS, FLOATS, FLOATS},
         NONE,
         {"GetScalarArrayElements", "GetScalarArrayElements"}},
    };
    viewerKnown();
    jref observer = jri.newObserver();
    call("Advise", {javaObject(observer)});
    for (const NullCase& c : cases) {
        SCOPED_TRACE(c.name);
        jri.forgetCalls();
        host.forgetCalls();
        expectResult(c.result, callOn(plugin, c.method, c.args));
        std::vector<std::string> calls = {"CallMethodInt"};
        calls.insert(calls.end(), c.calls.begin(), c.calls.end());
        EXPECT_EQ(calls, jriCalls());
        EXPECT_TRUE(seen.empty()) << "sent to the viewer";
        EXPECT_TRUE(host.calls.empty()) << "the browser was called: " << host.calls.front().name;
        expectArraysUntouched();
        EXPECT_EQ(static_cast<size_t>(c.faults), jri.faults.size());
        jri.faults.clear();
    }
    EXPECT_EQ(viewer.window, instance().viewerWindow) << "SetWorld without a URL keeps the world";
    EXPECT_EQ(observer, jri.referentOf(instance().observer));
}

TEST_F(ScriptingMethods, GetVersionFillsElementZeroWithoutAnEmbed) {
    struct VersionCase {
        const char* name;
        std::vector<Arg> args;
        bool filled;
        size_t elementRequests;
    };
    const VersionCase cases[] = {
        {"three arrays", {INTS, INTS, INTS}, true, 3},
        {"a null array", {INTS, NULL_ARRAY, INTS}, false, 0},
        {"an array without element 0", {INTS, INTS, EMPTY}, false, 3},
    };
    jref nobody = jri.newPluginObject(reinterpret_cast<NPP>(0x0BADF00D));
    for (const VersionCase& c : cases) {
        SCOPED_TRACE(c.name);
        jri.forgetCalls();
        expectResult(NONE, callOn(nobody, "GetVersion", c.args));
        EXPECT_EQ(std::vector<std::string>(c.elementRequests, "GetScalarArrayElements"), jriCalls())
            << "no peer is asked for";
        const int32 version[3] = {5, 71, 5110};
        for (size_t i = 0; i < arrays.size(); ++i) {
            std::vector<int32> expected = {c.filled ? version[i] : 77, 77};
            EXPECT_EQ(expected, jri.intArray(arrays[i])) << "array " << i;
        }
    }
    expectNoFaults();
}

TEST_F(ScriptingMethods, GetWorldAnswersTheWorldUrl) {
    strcpy(instance().worldUrl, "http://x/dir/w.kvw");
    expectResult(Text("http://x/dir/w.kvw"), callOn(plugin, "GetWorld", {}));
    auto made = jri.callsTo("NewStringUTF");
    ASSERT_EQ(1u, made.size());
    EXPECT_EQ("http://x/dir/w.kvw", made[0].text) << "its length in bytes, without the terminator";
    host.allocations.clear();
    expectResult(Text("http://x/dir/w.kvw"), callVia(SCRIPTABLE_OBJECT, "GetWorld", {}));
    EXPECT_TRUE(host.allocations.empty()) << "the string result is the browser's to free, and it was freed";
}

// What the scripting page tells authors: before the world has arrived
// whole (while it streams, or after a stream that ended short) there is no
// world URL yet, and GetWorld answers the empty string.
TEST_F(ScriptingMethods, GetWorldAnswersTheEmptyStringUntilTheWorldHasArrived) {
    for (Bridge bridge : BOTH_BRIDGES) {
        SCOPED_TRACE(std::string(bridgeName(bridge)) + " before any stream");
        expectResult(Text(""), callVia(bridge, "GetWorld", {}));
    }
    NPStream stream = {};
    stream.url = "http://x/dir/w.kvw";
    stream.end = 100;
    uint16 type = 0;
    ASSERT_EQ(NPERR_NO_ERROR, NPP_NewStream(&embed->npp, nullptr, &stream, 0, &type));
    char bytes[] = "KVW";
    EXPECT_EQ(3, NPP_Write(&embed->npp, &stream, 0, 3, bytes));
    for (Bridge bridge : BOTH_BRIDGES) {
        SCOPED_TRACE(std::string(bridgeName(bridge)) + " while the world streams");
        expectResult(Text(""), callVia(bridge, "GetWorld", {}));
    }
    EXPECT_EQ(NPERR_NO_ERROR, NPP_DestroyStream(&embed->npp, &stream, NPRES_NETWORK_ERR));
    for (Bridge bridge : BOTH_BRIDGES) {
        SCOPED_TRACE(std::string(bridgeName(bridge)) + " after a stream that ended short");
        expectResult(Text(""), callVia(bridge, "GetWorld", {}));
    }
    expectNoFaults();
}

TEST_F(ScriptingMethods, GetEntityPositionCopiesTheReplyRecord) {
    viewerKnown();
    EntityPositionReplyRecord record = {{7, 10, 20, 30, 0, 0, 0}};
    const float angles[3] = {0.5f, 1.5f, 2.5f};
    memcpy(&record.values[4], angles, sizeof angles);
    bool replies = false;
    respond = [&](const ReceivedMessage& m) {
        if (m.message != VWM_GET_ENTITY_POSITION || !replies) return;
        COPYDATASTRUCT copy = {CD_ENTITY_POSITION_REPLY, sizeof record, &record};
        SendMessageA(browser.child.window, WM_COPYDATA, reinterpret_cast<WPARAM>(viewer.window),
                     reinterpret_cast<LPARAM>(&copy));
    };
    struct PositionCase {
        const char* name;
        bool viewerReplies;
        std::vector<int32> ints;
        std::vector<float> floats;
    };
    const PositionCase cases[] = {
        {"before any reply", false, {0, 0, 0}, {0, 0, 0}},
        {"with a reply", true, {10, 20, 30}, {0.5f, 1.5f, 2.5f}},
        {"no reply: the previous one", false, {10, 20, 30}, {0.5f, 1.5f, 2.5f}},
    };
    for (const PositionCase& c : cases) {
        SCOPED_TRACE(c.name);
        replies = c.viewerReplies;
        jri.forgetCalls();
        callOn(plugin, "GetEntityPosition", {I(4), INTS, INTS, INTS, FLOATS, FLOATS, FLOATS});
        ASSERT_EQ(6u, arrays.size());
        auto asked = jri.callsTo("GetScalarArrayElements");
        ASSERT_EQ(6u, asked.size());
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(arrays[i], asked[i].object) << "elements asked in argument order";
            EXPECT_EQ((std::vector<int32>{c.ints[i], 77}), jri.intArray(arrays[i])) << "int array " << i;
            EXPECT_EQ(arrays[i + 3], asked[i + 3].object) << "elements asked in argument order";
            EXPECT_EQ((std::vector<float>{c.floats[i], 77}), jri.floatArray(arrays[i + 3]))
                << "float array " << i;
        }

        // The scriptable object sets element 0 of each array object: the
        // ints as Int32, the floats widened to Double.
        script.forgetCalls();
        expectResult(NONE,
                     invokeOn(object, "GetEntityPosition", {I(4), INTS, INTS, INTS, FLOATS, FLOATS, FLOATS}));
        auto set = script.callsTo("setproperty");
        ASSERT_EQ(6u, set.size());
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE("array " + std::to_string(i));
            EXPECT_EQ(pageArrays[i], set[i].object) << "set in argument order";
            EXPECT_EQ("0", set[i].identifier) << "element 0, by int identifier";
            ScriptValue element = script.elements(pageArrays[i]).at(0);
            if (i < 3) {
                EXPECT_EQ(NPVariantType_Int32, element.type);
                EXPECT_EQ(c.ints[i], element.intValue);
            } else {
                EXPECT_EQ(NPVariantType_Double, element.type);
                EXPECT_EQ(static_cast<double>(c.floats[i - 3]), element.doubleValue);
            }
        }
    }
    expectNoFaults();
}

TEST_F(ScriptingMethods, MovementValuesAreSetFromInsideTheEvent) {
    viewerKnown();
    std::vector<int16_t> answered;
    respond = [&](const ReceivedMessage& m) {
        if (m.message != WM_COPYDATA) return;
        auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(m.lParam);
        EXPECT_EQ(CD_MOVEMENT_VALUES, copy->dwData);
        ASSERT_EQ(12u, copy->cbData);
        const int16_t* values = static_cast<const int16_t*>(copy->lpData);
        answered.assign(values, values + 6);
    };
    for (Bridge bridge : BOTH_BRIDGES) {
        SCOPED_TRACE(bridgeName(bridge));
        answered.clear();
        adviseVia(bridge, [&](const std::string& name) {
            if (name != "OnGetMovementValues") return;
            callVia(bridge, "SetMovementValues", {S(1), S(2), S(3), S(4), S(0x10005), S(-6)});
        });
        forgetAllCalls();
        EXPECT_EQ(0, SendMessageA(browser.child.window, PWM_GET_MOVEMENT_VALUES, 0, 0));
        EXPECT_EQ((std::vector<int16_t>{1, 2, 3, 4, 5, -6}), answered);
        EXPECT_EQ(std::vector<std::string>{"OnGetMovementValues"}, heard(bridge));
        expectNoFaults();
    }
}

TEST_F(ScriptingMethods, SetWorldStopsTheViewerAndAsksForTheWorld) {
    const struct {
        const char* name;
        bool viewer;
    } cases[] = {{"with a viewer", true}, {"without a viewer", false}};
    for (const auto& c : cases)
        for (Bridge bridge : BOTH_BRIDGES) {
            SCOPED_TRACE(std::string(c.name) + " " + bridgeName(bridge));
            if (c.viewer) viewerKnown();
            strcpy(instance().worldUrl, "http://x/w1.kvw");
            adviseVia(bridge);
            forgetAllCalls();
            std::vector<std::string> heardBeforeAsking;
            host.onCall = [&](const BrowserCall& made) {
                if (made.name == "geturlnotify") heardBeforeAsking = heard(bridge);
            };
            callVia(bridge, "SetWorld", {T("http://x/w2.kvw")});
            host.onCall = nullptr;

            EXPECT_EQ(std::vector<std::string>{"OnAfterLastFrame"}, heard(bridge));
            EXPECT_EQ(std::vector<std::string>{"OnAfterLastFrame"}, heardBeforeAsking);
            auto asked = host.callsTo("geturlnotify");
            ASSERT_EQ(1u, asked.size());
            EXPECT_EQ(&embed->npp, asked[0].instance);
            EXPECT_EQ("http://x/w2.kvw", asked[0].url);
            EXPECT_TRUE(asked[0].targetNull);
            EXPECT_EQ(reinterpret_cast<void*>(NOTIFY_WORLD), asked[0].notifyData);
            EXPECT_FALSE(hasObserver()) << "the observer is forgotten";
            EXPECT_EQ(nullptr, instance().viewerWindow);
            expectResult(Text(""), callVia(bridge, "GetWorld", {}));

            forgetAllCalls();
            SendMessageA(browser.child.window, PWM_MOUSE_ENTER, 0, 0);
            EXPECT_TRUE(heard(bridge).empty()) << "a script must advise again";
            expectNoFaults();
        }
}

TEST_F(ScriptingMethods, AdviseBeforeAndAfterTheViewerIsReady) {
    auto viewerReady = [&] {
        SendMessageA(browser.child.window, PWM_VIEWER_READY, reinterpret_cast<WPARAM>(viewer.window), 0);
        // The viewer's part: the URL notices' atoms are its to delete.
        for (UINT notice : {VWM_WORLD_URL, VWM_BASE_URL})
            for (const ReceivedMessage& m : takePosted(viewer.window, notice))
                GlobalDeleteAtom(static_cast<ATOM>(m.lParam));
        takePosted(viewer.window, VWM_PAINT);
    };

    // Before: the observer is kept and hears the first frame when the viewer is ready.
    jref early = jri.newObserver();
    call("Advise", {javaObject(early)});
    EXPECT_TRUE(observed(jri).empty());
    EXPECT_EQ(early, jri.referentOf(instance().observer));
    viewerReady();
    EXPECT_EQ(std::vector<std::string>{"OnBeforeFirstFrame"}, observed(jri));
    instance().stopViewer();

    // After: the first observer hears it from inside Advise, a later one does not.
    viewerReady();
    jri.forgetCalls();
    jref a = jri.newObserver(), b = jri.newObserver();
    call("Advise", {javaObject(a)});
    auto heard = jri.callsTo("CallMethod");
    ASSERT_EQ(1u, heard.size());
    EXPECT_EQ("OnBeforeFirstFrame", heard[0].name);
    EXPECT_EQ(a, heard[0].object);
    call("Advise", {javaObject(b)});
    EXPECT_EQ(1u, jri.callsTo("CallMethod").size()) << "once per run of the viewer";
    EXPECT_EQ(b, jri.referentOf(instance().observer));
    expectNoFaults();
}

#define STUB(method) Java_brindlemar_tavolin_TavolinPlugin_##method##_stub

TEST_F(ScriptingMethods, StubFormsUnpackTheBlockAndPackTheResult) {
    struct StubCase {
        const char* name;
        JriEnvironment::StubFunction stub;
        std::vector<Arg> args;
        LRESULT reply;
        const char* replyText;
        UINT message; // 0: nothing goes to the viewer
        Param wParam, lParam;
        Expect slotZero; // 'O': the object, left as it was
        long answered;   // the slot whose address the stub answers
    };
    const Expect OBJECT = {'O'};
    strcpy(instance().worldUrl, "http://x/w.kvw");
    // clang-format off
    const StubCase cases[] = {
        {"void, shorts in their low 16 bits", STUB(SetMarker), {S(0x1234FFFF), S(0x00010003)}, 0, nullptr,
         VWM_SET_MARKER, V(0xFFFFFFFF), V(3), OBJECT, 0},
        {"void, a boolean in its low 8 bits", STUB(SetEntityShowState), {I(9), Z(0x101)}, 0, nullptr,
         VWM_SET_ENTITY_SHOW_STATE, V(1), V(9), OBJECT, 0},
        {"void, a float as its bits", STUB(SetFloatProperty), {T(ONE), T(TWO), F(1.0)}, 0, nullptr,
         VWM_SET_FLOAT_PROPERTY, pairOf(0, 1), V(0x3F800000), OBJECT, 0},
        {"short, sign-extended", STUB(GetMarker), {S(2)}, 0x1FFFF, nullptr,
         VWM_GET_MARKER, V(2), V(0), Int(-1), 1},
        {"short, positive", STUB(GetTrigger), {T(ONE)}, 0x12345, nullptr,
         VWM_GET_TRIGGER, V(0), atomOf(0), Int(0x2345), 1},
        {"boolean 256 is 0", STUB(GetBoolProperty), {T(ONE), T(TWO)}, 256, nullptr,
         VWM_GET_BOOL_PROPERTY, pairOf(0, 1), V(0), Int(0), 1},
        {"boolean 2 is 1", STUB(GetBoolProperty), {T(ONE), T(TWO)}, 2, nullptr,
         VWM_GET_BOOL_PROPERTY, pairOf(0, 1), V(0), Int(1), 1},
        {"float as its bits", STUB(GetFloatProperty), {T(ONE), T(TWO)}, 0x40490FDB, nullptr,
         VWM_GET_FLOAT_PROPERTY, pairOf(0, 1), V(0), Int(0x40490FDB), 1},
        {"int unchanged", STUB(GetCounter), {S(3)}, -5, nullptr,
         VWM_GET_COUNTER, V(3), V(0), Int(-5), 1},
        {"string reference", STUB(GetStringProperty), {T(ONE), T(TWO)}, 0, ANSWER,
         VWM_GET_STRING_PROPERTY, pairOf(0, 1), V(0), Text(ANSWER), 1},
        {"string reference, no arguments", STUB(GetWorld), {}, 0, nullptr,
         0, V(0), V(0), Text("http://x/w.kvw"), 1},
    };
    // clang-format on
    viewerKnown();
    for (const StubCase& c : cases) {
        SCOPED_TRACE(c.name);
        seen.clear();
        strings.clear();
        arrays.clear();
        answer(c.reply, c.replyText);
        std::vector<JavaValue> values;
        for (const Arg& arg : c.args)
            values.push_back(javaOf(arg));
        JriEnvironment::StubCall made = jri.callStub(c.stub, plugin, values);

        EXPECT_EQ(c.answered, made.answeredSlot) << "the address answered";
        ASSERT_EQ(c.args.size() + 1, made.slots.size());
        JRISlot slotZero = made.slots[0];
        if (c.slotZero.type == 'O')
            EXPECT_EQ(reinterpret_cast<JRISlot>(plugin), slotZero) << "slot 0 keeps the object";
        else if (c.slotZero.type == 'T')
            EXPECT_EQ(c.slotZero.text, jri.stringText(reinterpret_cast<jref>(slotZero))) << "slot 0";
        else
            EXPECT_EQ(hex(static_cast<uint32_t>(c.slotZero.value)), hex(static_cast<uint32_t>(slotZero)))
                << "slot 0";
        if (c.message == 0) {
            EXPECT_TRUE(seen.empty());
        } else {
            ASSERT_EQ(1u, seen.size());
            EXPECT_EQ(c.message, seen[0].message);
            std::vector<CarriedAtom> atoms;
            expectParam("wParam", c.wParam, seen[0], 0, atoms);
            expectParam("lParam", c.lParam, seen[0], 1, atoms);
            if (replyAtom) atoms.push_back({replyAtom, c.replyText});
            expectGone(atoms);
        }
        expectNoFaults();
    }
}

#undef STUB

// A browser that runs plug-ins in a process of their own neuters its
// windows (the plug-in's "GeckoPluginWindow" among them) while the plug-in
// waits in a call that runs page script, such as an observer's event. The
// viewer talks to the peer, a window of the plug-in's own class, so that
// what it sends while a page handler runs still arrives and is answered:
// an entity-position reply to a GetEntityPosition that the handler of
// OnCreateEntityComplete asks, and a PWM_MOUSE_ENTER sent during the
// handler. The browser's window meanwhile loses its private messages and
// keeps WM_COPYDATA for after the call, as such a browser's windows do.
TEST_F(ScriptingMethods, InAPluginProcessTheViewerIsHeardDuringAPageHandler) {
    bool wasOn = pluginProcess();
    setPluginProcess(true);
    viewerKnown();
    ASSERT_TRUE(instance().openPeer());
    HWND peer = instance().peerWindow; // what the viewer is given
    ASSERT_NE(nullptr, peer);
    EntityPositionReplyRecord record = {{7, 10, 20, 30, 0, 0, 0}};
    const float angles[3] = {0.5f, 1.5f, 2.5f};
    memcpy(&record.values[4], angles, sizeof angles);
    respond = [&](const ReceivedMessage& m) {
        if (m.message != VWM_GET_ENTITY_POSITION) return;
        COPYDATASTRUCT copy = {CD_ENTITY_POSITION_REPLY, sizeof record, &record};
        SendMessageA(peer, WM_COPYDATA, reinterpret_cast<WPARAM>(viewer.window),
                     reinterpret_cast<LPARAM>(&copy));
    };
    for (Bridge bridge : BOTH_BRIDGES) {
        SCOPED_TRACE(bridgeName(bridge));
        memset(instance().positionReply, 0, sizeof instance().positionReply);
        std::vector<double> position;
        LRESULT queryAtBrowserWindow = -1, queryAtPeer = -1, linkAtBrowserWindow = -1;
        adviseVia(bridge, [&](const std::string& name) {
            if (name != "OnCreateEntityComplete") return;
            // The viewer, while the page handler runs.
            queryAtBrowserWindow = SendMessageA(browser.child.window, PWM_QUERY, 0, 2);
            queryAtPeer = SendMessageA(peer, PWM_QUERY, 0, 2);
            char link[] = "http://x/kept.kvw\0";
            COPYDATASTRUCT copy = {CD_LINK_URL, sizeof link, link};
            linkAtBrowserWindow =
                SendMessageA(browser.child.window, WM_COPYDATA, reinterpret_cast<WPARAM>(viewer.window),
                             reinterpret_cast<LPARAM>(&copy));
            SendMessageA(peer, PWM_MOUSE_ENTER, 0, 0);
            // The page asks where the new entity is.
            Answer ignored =
                callVia(bridge, "GetEntityPosition", {I(9), INTS, INTS, INTS, FLOATS, FLOATS, FLOATS});
            (void)ignored;
            if (bridge == JRI_NATIVE) {
                for (int i = 0; i < 3; ++i)
                    position.push_back(jri.intArray(arrays.at(i)).at(0));
                for (int i = 3; i < 6; ++i)
                    position.push_back(jri.floatArray(arrays.at(i)).at(0));
            } else {
                for (NPObject* array : pageArrays) {
                    ScriptValue element = script.elements(array).at(0);
                    position.push_back(element.type == NPVariantType_Int32 ? element.intValue
                                                                           : element.doubleValue);
                }
            }
        });
        g_linkUrl[0] = '\0';
        forgetAllCalls();
        EXPECT_EQ(0, SendMessageA(peer, PWM_ENTITY_CREATED, 5, 9));
        EXPECT_EQ(0, queryAtBrowserWindow) << "the neutered browser window answered a private message itself";
        EXPECT_EQ(5, queryAtPeer) << "the peer's answer";
        EXPECT_EQ(TRUE, linkAtBrowserWindow) << "WM_COPYDATA is answered TRUE at once";
        EXPECT_STREQ("http://x/kept.kvw", g_linkUrl) << "and handled after the call";
        EXPECT_EQ((std::vector<double>{10, 20, 30, 0.5, 1.5, 2.5}), position)
            << "the reply arrived before GetEntityPosition read it";
        std::vector<std::string> events = heard(bridge);
        EXPECT_EQ((std::vector<std::string>{"OnCreateEntityComplete", "OnMouseEnter"}), events);
        EXPECT_EQ(procedureOf(browser.child.window), instance().thunkAddress())
            << "the hook is back on the browser's window after the call";
        expectNoFaults();
    }
    setPluginProcess(wasOn);
}
