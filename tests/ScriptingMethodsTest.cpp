// The 35 native methods of the scripting class, driven the way a browser's
// Java runtime drives them (through the JRI double, by name, and through
// their stub forms), with the viewer played by a recording window that sees
// every request while it is being sent: message numbers and parameters, atom
// texts and WM_COPYDATA records, replies and their Java results, neutral
// answers without a viewer or a live embed, and the methods that do not talk
// to the viewer.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Embed.h"
#include "JriEnvironment.h"
#include "TestFolder.h"
#include "download/DownloadRecord.h"
#include "scripting/ClassGlue.h"
#include "scripting/Natives.h"
#include "scripting/Stubs.h"
#include "viewer/protocol.h"

namespace {

// Texts that no other program puts into the global atom table, so that an
// atom of theirs still being there after a call can only be one left behind.
const char* const ONE = "ScriptingMethodsTest one";
const char* const TWO = "ScriptingMethodsTest two";
const char* const THREE = "ScriptingMethodsTest three";
const char* const ANSWER = "ScriptingMethodsTest answer";

uint32_t bitsOf(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

// One argument of a table row, turned into a Java value when the row runs.
struct Arg {
    // 'I', 'S', 'Z', 'F'; 'T' a string of text; 'A' an int array {77, 77};
    // 'B' a float array {77, 77}; 'E' an empty int array; 'N' a null object
    // reference; 'n' a null array reference; 'O' an int array passed where a
    // string is due; 'R' a new observer.
    char kind;
    long long value = 0;
    double real = 0;
    const char* text = nullptr;
};
Arg I(long long value) {
    return {'I', value};
}
Arg S(long long value) {
    return {'S', value};
}
Arg Z(long long value) {
    return {'Z', value};
}
Arg F(double value) {
    return {'F', 0, value};
}
Arg T(const char* text) {
    return {'T', 0, 0, text};
}
const Arg INTS = {'A'}, FLOATS = {'B'}, EMPTY = {'E'}, NULL_OBJECT = {'N'}, NULL_ARRAY = {'n'},
          NOT_A_STRING = {'O'}, OBSERVER = {'R'};

// What a parameter of a request must hold. Atoms name the row's string
// arguments by their position among the strings.
struct Param {
    enum Kind { VALUE, ATOM, PAIR, PLUGIN_WINDOW, RECORD } kind;
    uint32_t value = 0;
    int first = 0, second = 0;
    std::vector<uint32_t> record = {}; // a WM_COPYDATA record's 32-bit words
    ULONG_PTR recordKind = 0;
};
Param V(uint32_t value) {
    return {Param::VALUE, value};
}
Param atomOf(int string) {
    return {Param::ATOM, 0, string};
}
Param pairOf(int first, int second) {
    return {Param::PAIR, 0, first, second};
}
const Param PLUGIN = {Param::PLUGIN_WINDOW};
Param record(ULONG_PTR kind, std::vector<uint32_t> words) {
    return {Param::RECORD, 0, 0, 0, words, kind};
}

// A Java result expected from a native.
struct Expect {
    char type; // 'V', 'I', 'S', 'Z', 'F', or 'T' for a string of text
    long long value = 0;
    double real = 0;
    const char* text = "";
};
const Expect NONE = {'V'};
Expect Int(long long value) {
    return {'I', value};
}
Expect Short(long long value) {
    return {'S', value};
}
Expect Bool(bool value) {
    return {'Z', value};
}
Expect Float(double value) {
    return {'F', 0, value};
}
Expect Text(const char* text) {
    return {'T', 0, 0, text};
}

// What the viewer's window received while a native ran, with the atom texts
// of each parameter word read while the request was still being handled.
struct Seen {
    UINT message = 0;
    uint32_t wParam = 0, lParam = 0;
    std::string names[4]; // wParam low and high word, lParam low and high word
    ULONG_PTR kind = 0;   // WM_COPYDATA: the record
    DWORD size = 0;
    std::vector<uint32_t> words;
};

std::string atomText(uint32_t word) {
    if (word < MAXINTATOM) return "";
    char text[ATOM_NAME_SIZE];
    UINT length = GlobalGetAtomNameA(static_cast<ATOM>(word), text, sizeof text);
    return std::string(text, length);
}

// An atom a request carried, with the text it named during the send. Other
// programs add atoms too, and a deleted atom's value may soon name another
// text, so an atom is left behind only while its value still names its text.
struct CarriedAtom {
    ATOM atom;
    std::string text;
};

std::string hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// "OnKCLEvent" for each observer method called, in order.
std::vector<std::string> observed(const JriEnvironment& jri) {
    std::vector<std::string> names;
    for (const JriCall& call : jri.callsTo("CallMethod"))
        names.push_back(call.name);
    return names;
}

// A browser with a Java runtime that has bound the scripting class's natives,
// one embed in a browser window, its script object, and a viewer window.
class ScriptingMethods : public ::testing::Test {
  protected:
    ScriptingMethods() {
        // A run that broke off may have left atoms of these texts behind.
        for (const char* text : {ONE, TWO, THREE, ANSWER})
            for (int i = 0; i < 100 && GlobalFindAtomA(text); ++i)
                GlobalDeleteAtom(GlobalFindAtomA(text));
        register_brindlemar_tavolin_TavolinPlugin(jri.env());
        for (const JriCall& made : jri.callsTo("RegisterNatives"))
            for (const std::string& text : made.texts)
                registered.insert(text.substr(0, text.find('(')));
        viewer.watcher = [this](const ReceivedMessage& m) { watch(m); };
        embed.reset(new Embed);
        embed->setWindow(window);
        plugin = jri.newPluginObject(&embed->npp);
        jri.forgetCalls();
        host.forgetCalls();
    }
    ~ScriptingMethods() override {
        respond = nullptr; // it may hold a finished case's locals
        embed.reset();
    }

    PluginInstance& instance() { return embed->instance(); }
    void viewerKnown() { instance().viewerWindow = viewer.window; }

    // Calls a native by name on the embed's script object, with Java values.
    JavaValue call(const char* method, const std::vector<JavaValue>& arguments) {
        return jri.callNative(plugin, method, arguments);
    }
    // Calls a native by name on object, with the arguments of a table row;
    // forgets what the previous call saw and made.
    JavaValue callOn(jref object, const char* method, const std::vector<Arg>& args) {
        seen.clear();
        strings.clear();
        arrays.clear();
        std::vector<JavaValue> values;
        for (const Arg& arg : args)
            values.push_back(javaOf(arg));
        return jri.callNative(object, method, values);
    }
    JavaValue javaOf(const Arg& arg) {
        switch (arg.kind) {
        case 'I':
            return javaInt(arg.value);
        case 'S':
            return javaShort(arg.value);
        case 'Z':
            return javaBoolean(arg.value);
        case 'F':
            return javaFloat(arg.real);
        case 'T':
            strings.push_back(arg.text);
            return javaObject(jri.newString(arg.text));
        case 'A':
            arrays.push_back(jri.newIntArray({77, 77}));
            return javaArray(arrays.back());
        case 'B':
            arrays.push_back(jri.newFloatArray({77, 77}));
            return javaArray(arrays.back());
        case 'E':
            return javaArray(jri.newIntArray({}));
        case 'N':
            return javaObject(nullptr);
        case 'O':
            return javaObject(jri.newIntArray({77}));
        case 'R':
            return javaObject(jri.newObserver());
        default:
            return javaArray(nullptr);
        }
    }

    // The viewer's side of a request, while it is being sent.
    void watch(const ReceivedMessage& m) {
        if (m.message < WM_USER && m.message != WM_COPYDATA) return;
        Seen s;
        s.message = m.message;
        s.wParam = static_cast<uint32_t>(m.wParam);
        s.lParam = static_cast<uint32_t>(m.lParam);
        const uint32_t words[4] = {s.wParam & 0xFFFF, s.wParam >> 16, s.lParam & 0xFFFF, s.lParam >> 16};
        for (int i = 0; i < 4; ++i)
            s.names[i] = atomText(words[i]);
        if (m.message == WM_COPYDATA) {
            auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(m.lParam);
            s.kind = copy->dwData;
            s.size = copy->cbData;
            const uint32_t* data = static_cast<const uint32_t*>(copy->lpData);
            s.words.assign(data, data + copy->cbData / 4);
        }
        seen.push_back(s);
        viewer.privateAnswer = reply;
        if (replyText) {
            replyAtom = GlobalAddAtomA(replyText);
            viewer.privateAnswer = replyAtom;
        }
        if (respond) respond(m);
    }
    // What the viewer answers: reply, or a new atom of replyText.
    void answer(LRESULT value, const char* text = nullptr) {
        reply = value;
        replyText = text;
        replyAtom = 0;
    }

    // Checks one parameter of a request against what the viewer saw, and
    // collects the atoms it carries.
    void expectParam(const char* which, const Param& expected, const Seen& s, int word,
                     std::vector<CarriedAtom>& atoms) {
        uint32_t actual = word == 0 ? s.wParam : s.lParam;
        const std::string& low = s.names[word * 2];
        const std::string& high = s.names[word * 2 + 1];
        switch (expected.kind) {
        case Param::VALUE:
            EXPECT_EQ(hex(expected.value), hex(actual)) << which;
            break;
        case Param::ATOM:
            EXPECT_EQ(0u, actual >> 16) << which << " carries one atom";
            EXPECT_EQ(strings.at(expected.first), low) << which << " " << hex(actual);
            atoms.push_back({static_cast<ATOM>(actual), strings.at(expected.first)});
            break;
        case Param::PAIR:
            EXPECT_EQ(strings.at(expected.first), low) << which << " low word of " << hex(actual);
            EXPECT_EQ(strings.at(expected.second), high) << which << " high word of " << hex(actual);
            atoms.push_back({static_cast<ATOM>(actual & 0xFFFF), strings.at(expected.first)});
            atoms.push_back({static_cast<ATOM>(actual >> 16), strings.at(expected.second)});
            break;
        case Param::PLUGIN_WINDOW:
            EXPECT_EQ(hex(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(browser.child.window))),
                      hex(actual))
                << which;
            break;
        case Param::RECORD:
            EXPECT_EQ(expected.recordKind, s.kind) << which;
            EXPECT_EQ(expected.record.size() * 4, s.size) << which;
            EXPECT_EQ(expected.record, s.words) << which;
            break;
        }
    }

    // Expects that none of the atoms names its text any more.
    void expectGone(const std::vector<CarriedAtom>& atoms) {
        for (const CarriedAtom& carried : atoms)
            EXPECT_NE(carried.text, atomText(carried.atom))
                << "atom " << hex(carried.atom) << " (" << carried.text << ") left behind";
    }

    void expectResult(const Expect& expected, const JavaValue& actual) {
        ASSERT_EQ(expected.type == 'T' ? 'L' : expected.type, actual.type);
        switch (expected.type) {
        case 'V':
            break;
        case 'F':
            EXPECT_EQ(static_cast<float>(expected.real), static_cast<float>(actual.floatValue));
            break;
        case 'T':
            ASSERT_NE(nullptr, actual.object) << "a string, not null";
            EXPECT_EQ(expected.text, jri.stringText(actual.object));
            break;
        default:
            EXPECT_EQ(expected.value, actual.intValue);
        }
    }

    // Expects that no array made for the last call was written.
    void expectArraysUntouched() {
        for (jref array : arrays) {
            std::vector<int32> ints = jri.intArray(array);
            std::vector<float> floats = jri.floatArray(array);
            EXPECT_EQ(77.0f, ints.empty() ? floats.at(0) : static_cast<float>(ints.at(0)))
                << "an array was written";
        }
    }

    // A neutral answer: only the peer is asked for (and a string made for a
    // string result); nothing reaches the viewer, the browser or the arrays.
    void expectNeutral(const Expect& expected, const JavaValue& result) {
        expectResult(expected, result);
        std::vector<std::string> expectedCalls = {"CallMethodInt"};
        if (expected.type == 'T') expectedCalls.push_back("NewStringUTF");
        EXPECT_EQ(expectedCalls, jriCalls());
        EXPECT_TRUE(seen.empty()) << "sent to the viewer";
        EXPECT_TRUE(host.calls.empty()) << "the browser was called: " << host.calls.front().name;
        expectArraysUntouched();
        expectNoFaults();
    }

    // The operations the plug-in asked of the environment since the last forgetCalls.
    std::vector<std::string> jriCalls() const { return jri.callNames(); }
    void expectNoFaults() {
        for (const std::string& fault : jri.faults)
            ADD_FAILURE() << "JRI fault: " << fault;
        jri.faults.clear();
    }

    JriEnvironment jri;
    ModuleWithJava module{jri};
    BrowserHost& host = module.host;
    TestFolder folder;
    BrowserWindow browser;
    RecordingWindow viewer{nullptr, 20, 20, false};
    NPWindow window = browser.npWindow();
    std::unique_ptr<Embed> embed;
    jref plugin = nullptr;
    std::set<std::string> registered; // the names of the natives the runtime bound

    std::vector<Seen> seen;
    std::vector<std::string> strings; // the text arguments of the last call, in order
    std::vector<jref> arrays;         // the arrays made for arguments, in order
    LRESULT reply = 0;
    const char* replyText = nullptr;
    ATOM replyAtom = 0;
    std::function<void(const ReceivedMessage&)> respond;
};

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
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.method);
        covered.insert(c.method);
        answer(0, c.replyText);
        callOn(plugin, c.method, c.args);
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
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        answer(c.reply, c.replyText);
        expectResult(c.result, callOn(plugin, c.method, c.args));
        EXPECT_EQ(1u, seen.size());
        if (replyAtom) expectGone({{replyAtom, c.replyText}});
        expectNoFaults();
    }
}

TEST_F(ScriptingMethods, ALongStringTravelsAsAtomZero) {
    viewerKnown();
    const std::string tooLong(300, 'y');
    callOn(plugin, "SetTrigger", {T(tooLong.c_str()), S(1)});
    ASSERT_EQ(1u, seen.size()) << "the request is still sent";
    EXPECT_EQ(VWM_SET_TRIGGER, seen[0].message);
    EXPECT_EQ(0u, seen[0].lParam);
}

// Every native but GetVersion, with the result it gives when it may not ask
// the viewer. Advise and SetWorld have rules of their own for a live embed.
struct NeutralCase {
    const char* method;
    std::vector<Arg> args;
    Expect result;
    bool ownRuleWhenLive = false;
};

const NeutralCase neutralCases[] = {
    {"SetCounter", {S(1), I(2)}, NONE},
    {"EnableGetMovementValues", {Z(1)}, NONE},
    {"Advise", {OBSERVER}, NONE, true},
    {"EnableOnActivateEntity", {S(1)}, NONE},
    {"GetLongProperty", {T(ONE), T(TWO)}, Int(0)},
    {"GetFloatProperty", {T(ONE), T(TWO)}, Float(0)},
    {"SetEntityShowState", {I(1), Z(1)}, NONE},
    {"SetViewpoint", {S(1)}, NONE},
    {"GetWorld", {}, Text("")},
    {"SetTrigger", {T(ONE), S(1)}, NONE},
    {"ModMarker", {S(1), S(2)}, NONE},
    {"GetMarker", {S(1)}, Short(0)},
    {"SetEntityName", {I(1), T(ONE)}, NONE},
    {"SetStringProperty", {T(ONE), T(TWO), T(THREE)}, NONE},
    {"SetBoolProperty", {T(ONE), T(TWO), Z(1)}, NONE},
    {"SetMovementValues", {S(1), S(2), S(3), S(4), S(5), S(6)}, NONE},
    {"CreateEntity", {T(ONE)}, Int(-1)},
    {"EnableOnViewpointMove", {Z(1)}, NONE},
    {"SetViewpointPosition", {I(1), I(2), I(3), F(1), F(2), F(3)}, NONE},
    {"SetWorld", {T("http://x/w2.kvw")}, NONE, true},
    {"SetMarker", {S(1), S(2)}, NONE},
    {"ModCounter", {S(1), I(2)}, NONE},
    {"GetCounter", {S(1)}, Int(0)},
    {"EnableMouse", {Z(1)}, NONE},
    {"SetEntityPosition", {I(1), I(2), I(3), I(4), F(1), F(2), F(3)}, NONE},
    {"DeleteEntity", {I(1)}, NONE},
    {"GetTrigger", {T(ONE)}, Short(0)},
    {"GetEntityShowState", {I(1)}, Bool(false)},
    {"SetLongProperty", {T(ONE), T(TWO), I(1)}, NONE},
    {"SetFloatProperty", {T(ONE), T(TWO), F(1)}, NONE},
    {"GetStringProperty", {T(ONE), T(TWO)}, Text("")},
    {"GetBoolProperty", {T(ONE), T(TWO)}, Bool(false)},
    {"DoEntityGesture", {I(1), I(2)}, NONE},
    {"GetEntityPosition", {I(1), INTS, INTS, INTS, FLOATS, FLOATS, FLOATS}, NONE},
};

TEST_F(ScriptingMethods, WithoutAViewerEveryRequestAnswersNeutrally) {
    ASSERT_EQ(34u, sizeof neutralCases / sizeof neutralCases[0]);
    const int16 values[6] = {9, 8, 7, 6, 5, 4};
    memcpy(instance().movementValues, values, sizeof values);
    for (const NeutralCase& c : neutralCases) {
        if (c.ownRuleWhenLive) continue;
        SCOPED_TRACE(c.method);
        jri.forgetCalls();
        expectNeutral(c.result, callOn(plugin, c.method, c.args));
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
    jref observer = jri.newObserver([&](const JriCall& made) {
        if (made.name != "OnGetMovementValues") return;
        call("SetMovementValues",
             {javaShort(1), javaShort(2), javaShort(3), javaShort(4), javaShort(0x10005), javaShort(-6)});
    });
    call("Advise", {javaObject(observer)});
    EXPECT_EQ(0, SendMessageA(browser.child.window, PWM_GET_MOVEMENT_VALUES, 0, 0));
    EXPECT_EQ((std::vector<int16_t>{1, 2, 3, 4, 5, -6}), answered);
    EXPECT_EQ(std::vector<std::string>{"OnGetMovementValues"}, observed(jri));
    expectNoFaults();
}

TEST_F(ScriptingMethods, SetWorldStopsTheViewerAndAsksForTheWorld) {
    const struct {
        const char* name;
        bool viewer;
    } cases[] = {{"with a viewer", true}, {"without a viewer", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.viewer) viewerKnown();
        strcpy(instance().worldUrl, "http://x/w1.kvw");
        jref observer = jri.newObserver();
        call("Advise", {javaObject(observer)});
        jri.forgetCalls();
        host.forgetCalls();
        std::vector<std::string> heardBeforeAsking;
        host.onCall = [&](const BrowserCall& made) {
            if (made.name == "geturlnotify") heardBeforeAsking = observed(jri);
        };
        callOn(plugin, "SetWorld", {T("http://x/w2.kvw")});
        host.onCall = nullptr;

        EXPECT_EQ(std::vector<std::string>{"OnAfterLastFrame"}, observed(jri));
        EXPECT_EQ(std::vector<std::string>{"OnAfterLastFrame"}, heardBeforeAsking);
        auto asked = host.callsTo("geturlnotify");
        ASSERT_EQ(1u, asked.size());
        EXPECT_EQ(&embed->npp, asked[0].instance);
        EXPECT_EQ("http://x/w2.kvw", asked[0].url);
        EXPECT_TRUE(asked[0].targetNull);
        EXPECT_EQ(reinterpret_cast<void*>(NOTIFY_WORLD), asked[0].notifyData);
        EXPECT_EQ(nullptr, instance().observer) << "the observer is forgotten";
        EXPECT_EQ(nullptr, instance().viewerWindow);
        expectResult(Text(""), callOn(plugin, "GetWorld", {}));

        jri.forgetCalls();
        SendMessageA(browser.child.window, PWM_MOUSE_ENTER, 0, 0);
        EXPECT_TRUE(observed(jri).empty()) << "a script must advise again";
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
