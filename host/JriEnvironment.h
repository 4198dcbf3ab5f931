// Plays the browser's Java Runtime Interface for the plug-in: a real table of
// JRI_SLOT_COUNT cdecl function slots behind an environment handle, a set of
// Java classes by name (each can be made missing), global references, member
// IDs, and a few script objects (observers, plug-in objects, strings, int and
// float arrays). Every call the plug-in makes is recorded; every call that
// breaks the JRI's rules (a wrong operation number, an unknown reference, a
// slot the plug-in has no business calling) is also listed in faults. The
// natives the plug-in registers can be called back, in both of their forms,
// as the Java runtime calls them.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "plugin/jri.h"

// One argument of a Java method call, decoded from the variadic list by the
// method's signature.
struct JavaValue {
    char type = 0; // the signature letter: 'I', 'S', 'Z', 'B', 'C', 'J', 'F', 'D', 'L' or '['
    long long intValue = 0;
    double floatValue = 0; // 'F' and 'D', which travel as double
    jref object = nullptr; // 'L' and '['
};

// Arguments for calls into natives, as the Java runtime holds them.
inline JavaValue javaValue(char type, long long intValue, double floatValue = 0, jref object = nullptr) {
    JavaValue value;
    value.type = type;
    value.intValue = intValue;
    value.floatValue = floatValue;
    value.object = object;
    return value;
}
inline JavaValue javaInt(long long value) {
    return javaValue('I', value);
}
// Passed in all 32 bits as given, so that a test can put bits above the
// short's 16 into its argument.
inline JavaValue javaShort(long long value) {
    return javaValue('S', value);
}
inline JavaValue javaBoolean(long long value) {
    return javaValue('Z', value);
}
inline JavaValue javaFloat(double value) {
    return javaValue('F', 0, value);
}
inline JavaValue javaObject(jref object) {
    return javaValue('L', 0, 0, object);
}
inline JavaValue javaArray(jref array) {
    return javaValue('[', 0, 0, array);
}

struct JriCall {
    // "FindClass", "ThrowNew", "NewGlobalRef", "DisposeGlobalRef", "GetGlobalRef",
    // "GetMethodID", "GetFieldID", "CallMethod", "CallMethodInt", "NewStringUTF",
    // "GetStringUTFChars", "GetScalarArrayElements", "RegisterNatives",
    // "UnregisterNatives", or "unexpected slot".
    std::string operation;
    jint operationNumber = 0; // as passed
    std::string className;    // the class named or passed; for a method call, the method's class
    std::string name;         // the member or method name
    std::string signature;
    std::string text;                 // ThrowNew's message, NewStringUTF's text
    jref object = nullptr;            // the reference passed, or the one FindClass / GetGlobalRef answered
    JRIGlobalRef globalRef = nullptr; // the global reference passed or answered
    int32 id = 0;                     // the ID answered (GetMethodID, GetFieldID) or passed (method calls)
    std::vector<JavaValue> arguments; // method calls
    // RegisterNatives: the entries before the null terminator of each list.
    std::vector<std::string> texts;
    bool textsTerminated = false;
    std::vector<void*> functions;
    bool functionsTerminated = false;
};

class JriEnvironment {
  public:
    // Knows "netscape/plugin/Plugin", "brindlemar/tavolin/TavolinPlugin" (a
    // subclass of it), "brindlemar/tavolin/TavolinObserver" and
    // "java/lang/ClassNotFoundException", all present.
    JriEnvironment();
    ~JriEnvironment();
    JriEnvironment(const JriEnvironment&) = delete;
    JriEnvironment& operator=(const JriEnvironment&) = delete;

    // The handle to give the plug-in (for example as BrowserHost::javaEnv).
    JRIEnv* env() { return &handle.table; }

    // The reference that FindClass answers for that name while the class is
    // present; adds the class (present) when it is not known yet.
    jref classRef(const std::string& name, const std::string& superclass = "");
    // A missing class is answered with null by FindClass.
    void setMissing(const std::string& name, bool missing = true);
    // The class name of a class reference, "" for anything else.
    std::string classNameOf(jref ref) const;

    // A script object implementing "brindlemar/tavolin/TavolinObserver". Each
    // method called on it is recorded and then handed to onCall, which may call
    // back into the plug-in.
    jref newObserver(std::function<void(const JriCall&)> onCall = nullptr);
    // A script object of "brindlemar/tavolin/TavolinPlugin" whose getPeer answers npp.
    jref newPluginObject(NPP npp);
    // The page's objects as LiveConnect shows them: objects of
    // "netscape/javascript/JSObject" whose getMember(name) answers the member
    // of that name (null for one not there), and the window object that a
    // plug-in object's getWindow answers.
    jref newPageObject(const std::map<std::string, jref>& members);
    void setWindow(jref pluginObject, jref window);
    jref newString(const std::string& text);
    // An array's elements live as long as the environment; an empty array
    // has no element 0, and GetScalarArrayElements answers null for it.
    jref newIntArray(const std::vector<int32>& values);
    jref newFloatArray(const std::vector<float>& values);
    std::string stringText(jref string) const;
    std::vector<int32> intArray(jref array) const;
    std::vector<float> floatArray(jref array) const;

    // Calls the native that RegisterNatives bound to method in the object's
    // class (or a superclass), as the Java runtime does: the environment, the
    // object, then each argument with its C type (a float as a float; int,
    // short and boolean as their low 32 bits, sign-extended to a slot-wide
    // integer; references as they are); the result is read by the signature's return
    // type (short: the low 16 bits, signed; boolean: the low 8 bits, not 0).
    // A void method answers a value of type 'V'. A method that is not bound,
    // or arguments that do not match its signature, are a fault, and the
    // native is not called.
    JavaValue callNative(jref object, const std::string& method, const std::vector<JavaValue>& arguments);

    // A stub form of a native, called with an argument block.
    typedef JRISlot* (*StubFunction)(JRISlot* arguments, JRIEnv* env);
    struct StubCall {
        std::vector<JRISlot> slots; // the block after the call
        long answeredSlot;          // the index of the slot whose address the stub answered
    };
    // Calls stub as the Java runtime does: a block with the object in slot 0
    // and the arguments in slots 1 onwards, one slot each (int, short and
    // boolean sign-extended from their low 32 bits, float as its
    // single-precision bit pattern, references as they are).
    StubCall callStub(StubFunction stub, jref object, const std::vector<JavaValue>& arguments);

    // Global references not yet disposed, and what one stands for (null when
    // it is not live).
    int liveGlobalRefs() const { return static_cast<int>(globalRefs.size()); }
    jref referentOf(JRIGlobalRef ref) const;

    std::vector<JriCall> callsTo(const std::string& operation) const;
    std::vector<std::string> callNames() const;
    void forgetCalls() { calls.clear(); }

    std::vector<JriCall> calls;
    std::vector<std::string> faults;

  private:
    friend struct JriSlots;

    struct JavaObject {
        enum Kind { CLASS, OBSERVER, PLUGIN, STRING, INT_ARRAY, FLOAT_ARRAY, PAGE } kind;
        std::string className; // a class: its own name; an object: its class
        std::string superclass;
        bool missing = false;
        NPP npp = nullptr;
        std::string text;
        std::vector<int32> ints;
        std::vector<float> floats;
        std::function<void(const JriCall&)> onCall;
        std::map<std::string, jref> members; // a page object's
        jref window = nullptr;               // what a plug-in object's getWindow answers
    };
    struct Member {
        std::string className, name, signature;
    };
    struct BoundNative {
        std::string name, signature;
        void* function;
    };
    // The environment handle points at table; owner leads back from it.
    struct Handle {
        const JRIEnvInterface* table;
        JriEnvironment* owner;
    };

    static const int GLOBAL_REF_SPACE = 4096;

    JavaObject* newObject(JavaObject::Kind kind, const std::string& className);
    JavaObject* find(jref ref) const;
    bool isInstance(const JavaObject* object, const std::string& className) const;
    JriCall& record(const char* operation, jint operationNumber, jint expectedNumber);
    void fault(const std::string& message) { faults.push_back(message); }

    JRIEnvInterface table;
    Handle handle;
    std::vector<std::unique_ptr<JavaObject>> objects;
    std::map<std::string, JavaObject*> classes;
    std::map<int32, Member> members;
    // The natives RegisterNatives bound, by class name.
    std::map<std::string, std::vector<BoundNative>> natives;
    int32 nextID = 0x1001;
    // Global references are addresses inside this block, so they differ from
    // every object reference.
    char globalRefSpace[GLOBAL_REF_SPACE] = {};
    int nextGlobalRef = 0;
    std::map<JRIGlobalRef, jref> globalRefs;
};
