// The fixture of the scripting-method tests: a browser with a Java runtime
// that has bound the scripting class's natives and with the scripting
// objects, one embed in a browser window with its Java object and its
// scriptable object, and a viewer played by a recording window that sees
// every request while it is being sent. A call goes through either bridge,
// with the arguments of a table row; its answer reads the same for both.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Embed.h"
#include "ProcessText.h"
#include "JriEnvironment.h"
#include "ScriptRuntime.h"
#include "TestFolder.h"
#include "download/DownloadRecord.h"
#include "scripting/ClassGlue.h"
#include "scripting/Natives.h"
#include "scripting/Stubs.h"
#include "viewer/protocol.h"

namespace {

// Texts that no other program puts into the global atom table (they end in
// this process's id), so that an atom of theirs still being there after a
// call can only be one left behind. The run in the other browser mode is
// another process with texts of its own.
const std::string ONE_TEXT = processText("ScriptingMethodsTest one");
const std::string TWO_TEXT = processText("ScriptingMethodsTest two");
const std::string THREE_TEXT = processText("ScriptingMethodsTest three");
const std::string ANSWER_TEXT = processText("ScriptingMethodsTest answer");
const char* const ONE = ONE_TEXT.c_str();
const char* const TWO = TWO_TEXT.c_str();
const char* const THREE = THREE_TEXT.c_str();
const char* const ANSWER = ANSWER_TEXT.c_str();

inline uint32_t bitsOf(float value) {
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
inline Arg I(long long value) {
    return {'I', value};
}
inline Arg S(long long value) {
    return {'S', value};
}
inline Arg Z(long long value) {
    return {'Z', value};
}
inline Arg F(double value) {
    return {'F', 0, value};
}
inline Arg T(const char* text) {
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
inline Param V(uint32_t value) {
    return {Param::VALUE, value};
}
inline Param atomOf(int string) {
    return {Param::ATOM, 0, string};
}
inline Param pairOf(int first, int second) {
    return {Param::PAIR, 0, first, second};
}
const Param PLUGIN = {Param::PLUGIN_WINDOW};
inline Param record(ULONG_PTR kind, std::vector<uint32_t> words) {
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
inline Expect Int(long long value) {
    return {'I', value};
}
inline Expect Short(long long value) {
    return {'S', value};
}
inline Expect Bool(bool value) {
    return {'Z', value};
}
inline Expect Float(double value) {
    return {'F', 0, value};
}
inline Expect Text(const char* text) {
    return {'T', 0, 0, text};
}

// The two ways in which a script reaches a method.
enum Bridge { JRI_NATIVE, SCRIPTABLE_OBJECT };
const Bridge BOTH_BRIDGES[] = {JRI_NATIVE, SCRIPTABLE_OBJECT};
inline const char* bridgeName(Bridge bridge) {
    return bridge == JRI_NATIVE ? "through the JRI native" : "through the scriptable object";
}

// What a call answered, read alike for both bridges: 'V' nothing, 'I' an int
// or short, 'Z', 'F', 'T' a text; 'X' an invoke that was refused.
struct Answer {
    char type = 'V';
    long long value = 0;
    double real = 0;
    std::string text;
};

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

inline std::string atomText(uint32_t word) {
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

inline std::string hex(uint32_t value) {
    char text[16];
    snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

// "OnKCLEvent" for each observer method called, in order.
inline std::vector<std::string> observed(const JriEnvironment& jri) {
    std::vector<std::string> names;
    for (const JriCall& call : jri.callsTo("CallMethod"))
        names.push_back(call.name);
    return names;
}

class ScriptingMethods : public ::testing::Test {
  protected:
    ScriptingMethods() {
        // A case that broke off may have left atoms of these texts behind.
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
        // The page's reference to the embed's object, as a browser takes it.
        EXPECT_EQ(NPERR_NO_ERROR, module.table.getvalue(&embed->npp, NPPVpluginScriptableNPObject, &object));
        jri.forgetCalls();
        host.forgetCalls();
        script.forgetCalls();
    }
    ~ScriptingMethods() override {
        respond = nullptr; // it may hold a finished case's locals
        embed.reset();
        // The page lets go of the object after the embed has gone.
        if (object && script.isLive(object)) script.release(object);
        expectNoFaults();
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
    // Calls a method by name on the live embed through bridge, with the
    // arguments of a table row; forgets what the previous call saw and made.
    Answer callVia(Bridge bridge, const char* method, const std::vector<Arg>& args) {
        if (bridge == JRI_NATIVE) return answerOf(callOn(plugin, method, args));
        return invokeOn(object, method, args);
    }
    // Invokes a method of a scriptable object as a page script does.
    Answer invokeOn(NPObject* target, const char* method, const std::vector<Arg>& args) {
        seen.clear();
        strings.clear();
        arrays.clear();
        pageArrays.clear();
        std::vector<ScriptValue> values;
        for (const Arg& arg : args)
            values.push_back(scriptOf(arg));
        ScriptValue result;
        if (script.invoke(target, method, values, result)) return answerOf(result);
        Answer refused;
        refused.type = 'X';
        return refused;
        return answerOf(result);
    }
    // Advises a new observer through bridge; onEvent hears the name of each
    // of its methods called, while it is called.
    void adviseVia(Bridge bridge, std::function<void(const std::string&)> onEvent = nullptr) {
        if (bridge == JRI_NATIVE) {
            call("Advise", {javaObject(jri.newObserver([onEvent](const JriCall& made) {
                     if (onEvent) onEvent(made.name);
                 }))});
            return;
        }
        NPObject* observer = script.newObserver([onEvent](const ScriptRuntimeCall& made) {
            if (onEvent) onEvent(made.identifier);
        });
        ScriptValue result;
        EXPECT_TRUE(script.invoke(object, "Advise", {scriptObject(observer)}, result));
        script.release(observer); // the page's own reference; the embed holds its own
    }
    // The observer methods called through bridge, in order, since the calls
    // were last forgotten.
    std::vector<std::string> heard(Bridge bridge) const {
        if (bridge == JRI_NATIVE) return observed(jri);
        std::vector<std::string> names;
        for (const ScriptRuntimeCall& made : script.callsTo("invoke"))
            names.push_back(made.identifier);
        return names;
    }
    bool hasObserver() { return instance().observer || instance().observerObject; }

    Answer answerOf(const JavaValue& value) {
        Answer answer;
        answer.type = value.type == 'S' ? 'I' : value.type == 'L' ? 'T' : value.type;
        answer.value = value.intValue;
        answer.real = value.floatValue;
        if (value.type == 'L') {
            EXPECT_NE(nullptr, value.object) << "a string, not null";
            answer.text = jri.stringText(value.object);
        }
        return answer;
    }
    Answer answerOf(const ScriptValue& value) {
        Answer answer;
        switch (value.type) {
        case NPVariantType_Int32:
            answer.type = 'I';
            answer.value = value.intValue;
            break;
        case NPVariantType_Bool:
            answer.type = 'Z';
            answer.value = value.boolValue;
            break;
        case NPVariantType_Double:
            answer.type = 'F';
            answer.real = value.doubleValue;
            break;
        case NPVariantType_String:
            answer.type = 'T';
            answer.text = value.text;
            break;
        case NPVariantType_Void:
            break;
        default:
            ADD_FAILURE() << "an answer of variant type " << value.type;
        }
        return answer;
    }
    ScriptValue scriptOf(const Arg& arg) {
        switch (arg.kind) {
        case 'I':
        case 'S':
        case 'Z':
            return scriptInt(static_cast<int32>(arg.value));
        case 'F':
            return scriptDouble(arg.real);
        case 'T':
            strings.push_back(arg.text);
            return scriptString(arg.text);
        case 'A':
            pageArrays.push_back(script.newArray({scriptInt(77), scriptInt(77)}));
            return scriptObject(pageArrays.back());
        case 'B':
            pageArrays.push_back(script.newArray({scriptDouble(77), scriptDouble(77)}));
            return scriptObject(pageArrays.back());
        case 'E':
            return scriptObject(script.newArray({}));
        case 'O':
            return scriptObject(script.newArray({scriptInt(77)}));
        case 'R':
            return scriptObject(script.newObserver());
        default:
            return scriptNull();
        }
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

    void expectResult(const Expect& expected, const Answer& actual) {
        char type = expected.type == 'S' ? 'I' : expected.type;
        ASSERT_EQ(type, actual.type);
        switch (type) {
        case 'V':
            break;
        case 'F':
            EXPECT_EQ(static_cast<float>(expected.real), static_cast<float>(actual.real));
            break;
        case 'T':
            EXPECT_EQ(expected.text, actual.text);
            break;
        default:
            EXPECT_EQ(expected.value, actual.value);
        }
    }
    void expectResult(const Expect& expected, const JavaValue& actual) {
        expectResult(expected, answerOf(actual));
    }

    // Expects that no array made for the last call was written.
    void expectArraysUntouched() {
        for (jref array : arrays) {
            std::vector<int32> ints = jri.intArray(array);
            std::vector<float> floats = jri.floatArray(array);
            EXPECT_EQ(77.0f, ints.empty() ? floats.at(0) : static_cast<float>(ints.at(0)))
                << "an array was written";
        }
        for (NPObject* array : pageArrays) {
            std::vector<ScriptValue> elements = script.elements(array);
            ASSERT_FALSE(elements.empty());
            const ScriptValue& first = elements[0];
            EXPECT_EQ(77.0, first.type == NPVariantType_Int32 ? first.intValue : first.doubleValue)
                << "an array was written";
        }
        EXPECT_TRUE(script.callsTo("setproperty").empty()) << "an element was set";
    }
    // The browser calls of the last call beyond memory and the Java
    // environment, which the scriptable object uses to read names.
    std::vector<std::string> browserCalls() const {
        std::vector<std::string> names;
        for (const std::string& name : host.callNames())
            if (name != "memalloc" && name != "memfree" && name != "getJavaEnv") names.push_back(name);
        return names;
    }

    // A neutral answer: only the embed is looked up (and a string made for a
    // string result); nothing reaches the viewer, the browser or the arrays.
    void expectNeutral(Bridge bridge, const Expect& expected, const Answer& result) {
        expectResult(expected, result);
        if (bridge == JRI_NATIVE) {
            std::vector<std::string> expectedCalls = {"CallMethodInt"};
            if (expected.type == 'T') expectedCalls.push_back("NewStringUTF");
            EXPECT_EQ(expectedCalls, jriCalls());
        } else {
            EXPECT_TRUE(script.exceptions().empty()) << script.exceptions().front();
        }
        EXPECT_TRUE(seen.empty()) << "sent to the viewer";
        EXPECT_TRUE(browserCalls().empty()) << "the browser was called: " << browserCalls().front();
        expectArraysUntouched();
        expectNoFaults();
    }
    void expectNeutral(const Expect& expected, const JavaValue& result) {
        expectNeutral(JRI_NATIVE, expected, answerOf(result));
    }
    // Forgets what the browser, the environment and the scripting objects saw.
    void forgetAllCalls() {
        jri.forgetCalls();
        host.forgetCalls();
        script.forgetCalls();
    }

    // The operations the plug-in asked of the environment since the last forgetCalls.
    std::vector<std::string> jriCalls() const { return jri.callNames(); }
    void expectNoFaults() {
        for (const std::string& fault : jri.faults)
            ADD_FAILURE() << "JRI fault: " << fault;
        jri.faults.clear();
        for (const std::string& fault : script.faults)
            ADD_FAILURE() << "scripting objects fault: " << fault;
        script.faults.clear();
    }

    JriEnvironment jri;
    // A browser of version 0.27: the Java classes and the scripting objects.
    ModuleWithJava module{jri, 0x001B};
    BrowserHost& host = module.host;
    ScriptRuntime& script = host.script;
    TestFolder folder;
    BrowserWindow browser;
    RecordingWindow viewer{nullptr, 20, 20, false};
    NPWindow window = browser.npWindow();
    std::unique_ptr<Embed> embed;
    jref plugin = nullptr;
    NPObject* object = nullptr;       // the embed's scriptable object, the page's reference
    std::set<std::string> registered; // the names of the natives the runtime bound

    std::vector<Seen> seen;
    std::vector<std::string> strings;  // the text arguments of the last call, in order
    std::vector<jref> arrays;          // the arrays made for arguments, in order
    std::vector<NPObject*> pageArrays; // the same for the scriptable object
    LRESULT reply = 0;
    const char* replyText = nullptr;
    ATOM replyAtom = 0;
    std::function<void(const ReceivedMessage&)> respond;
};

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

} // namespace
