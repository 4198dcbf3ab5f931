// Plays the browser's scripting objects (NPRuntime) for the plug-in: the
// scripting entries of the browser table, interned string and int
// identifiers, objects with reference counts that are deallocated when the
// last reference goes, variants whose strings the browser frees, and the
// exceptions the plug-in raises. The page's side is here too: script objects
// (arrays that take elements, observers whose methods are recorded and may
// call back into the plug-in) and calls into the plug-in's objects as a
// page script makes them. Every call the plug-in makes is recorded; every
// call that breaks the rules (an object that is not live, a reference count
// that would go below zero, an identifier or a string the browser never
// gave out) is listed in faults.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "plugin/npapi.h"

// A variant as the page holds it, with its string in a std::string.
struct ScriptValue {
    NPVariantType type = NPVariantType_Void;
    bool boolValue = false;
    int32 intValue = 0;
    double doubleValue = 0;
    std::string text;
    NPObject* object = nullptr;
};

ScriptValue scriptVoid();
ScriptValue scriptNull();
ScriptValue scriptBool(bool value);
ScriptValue scriptInt(int32 value);
ScriptValue scriptDouble(double value);
ScriptValue scriptString(const std::string& text);
ScriptValue scriptObject(NPObject* object);
// A number as the page prints it: "5", "1.5", "true", a string in quotes.
std::string describeScriptValue(const ScriptValue& value);

struct ScriptRuntimeCall {
    // The table entry: "createobject", "retainobject", "releaseobject",
    // "invoke", "setproperty", "releasevariantvalue", "setexception",
    // "getstringidentifier", "getintidentifier", "utf8fromidentifier", ...
    std::string name;
    NPObject* object = nullptr;
    std::string identifier; // the name, or the int as text
    std::vector<ScriptValue> arguments;
    std::string text; // setexception's message
};

class ScriptRuntime {
  public:
    // Fills the scripting entries of funcs; the runtime answers them while
    // its browser host is the current one.
    explicit ScriptRuntime(NPNetscapeFuncs& funcs);
    ~ScriptRuntime();
    ScriptRuntime(const ScriptRuntime&) = delete;
    ScriptRuntime& operator=(const ScriptRuntime&) = delete;

    static ScriptRuntime* current();

    NPIdentifier identifier(const std::string& name);
    NPIdentifier identifier(int32 index);

    // A page array whose elements the plug-in sets by int identifier. With
    // onSet the array has a setter: page script that runs inside each
    // setproperty, after the element has taken its value, and that may do
    // whatever a page may (end the embed, make another).
    NPObject* newArray(const std::vector<ScriptValue>& elements,
                       std::function<void(int32 index, const ScriptValue& value)> onSet = nullptr);
    std::vector<ScriptValue> elements(NPObject* array) const;
    // A page object whose methods the plug-in invokes: each call is recorded,
    // then handed to onInvoke (which may call back into the plug-in); the
    // object answers answerInvoke.
    NPObject* newObserver(std::function<void(const ScriptRuntimeCall&)> onInvoke = nullptr,
                          bool answerInvoke = true);
    // A page object with named properties that the plug-in reads with
    // getproperty: strings come as the browser's allocations, objects
    // retained for the reader. The object holds a reference to each object value.
    NPObject* newPageObject(const std::map<std::string, ScriptValue>& properties);

    // The page's calls into an object, as a script makes them. invoke hands
    // the object its arguments as variants (strings not terminated) and
    // takes the result back, releasing it as the browser does.
    bool hasMethod(NPObject* object, const std::string& name);
    bool invoke(NPObject* object, const std::string& name, const std::vector<ScriptValue>& arguments,
                ScriptValue& result);
    std::vector<std::string> enumerate(NPObject* object);
    // The page's own references.
    NPObject* retain(NPObject* object);
    void release(NPObject* object);

    bool isLive(NPObject* object) const { return live.count(object) != 0; }
    uint32 referenceCount(NPObject* object) const { return isLive(object) ? object->referenceCount : 0; }
    // Objects made with createobject (by the plug-in) still live.
    int liveCreatedObjects() const;

    std::vector<ScriptRuntimeCall> callsTo(const std::string& name) const;
    std::vector<std::string> callNames() const;
    void forgetCalls() { calls.clear(); }
    // The messages of the exceptions the plug-in raised, in order.
    std::vector<std::string> exceptions() const;

    std::vector<ScriptRuntimeCall> calls;
    std::vector<std::string> faults;

  private:
    friend struct ScriptEntries;
    struct Identifier {
        bool isString;
        std::string name;
        int32 index;
    };
    struct PageObject;

    const Identifier* identifierOf(NPIdentifier id);
    std::string identifierText(NPIdentifier id);
    ScriptRuntimeCall& record(const char* name, NPObject* object = nullptr);
    bool checkLive(NPObject* object, const char* operation);
    NPObject* create(NPP npp, NPClass* aClass, bool byPlugin);
    void releaseVariant(NPVariant& variant);
    NPVariant variantOf(const ScriptValue& value, std::vector<std::unique_ptr<char[]>>& keep);
    ScriptValue valueOf(const NPVariant& variant);

    std::map<std::string, std::unique_ptr<Identifier>> stringIds;
    std::map<int32, std::unique_ptr<Identifier>> intIds;
    std::set<NPObject*> live;
    std::set<NPObject*> madeByPlugin;
};
