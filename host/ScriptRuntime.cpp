#include "ScriptRuntime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BrowserHost.h"
#include "PluginProcess.h"

ScriptValue scriptVoid() {
    return ScriptValue();
}
ScriptValue scriptNull() {
    ScriptValue value;
    value.type = NPVariantType_Null;
    return value;
}
ScriptValue scriptBool(bool flag) {
    ScriptValue value;
    value.type = NPVariantType_Bool;
    value.boolValue = flag;
    return value;
}
ScriptValue scriptInt(int32 number) {
    ScriptValue value;
    value.type = NPVariantType_Int32;
    value.intValue = number;
    return value;
}
ScriptValue scriptDouble(double number) {
    ScriptValue value;
    value.type = NPVariantType_Double;
    value.doubleValue = number;
    return value;
}
ScriptValue scriptString(const std::string& text) {
    ScriptValue value;
    value.type = NPVariantType_String;
    value.text = text;
    return value;
}
ScriptValue scriptObject(NPObject* object) {
    ScriptValue value;
    value.type = NPVariantType_Object;
    value.object = object;
    return value;
}

std::string describeScriptValue(const ScriptValue& value) {
    char text[64];
    switch (value.type) {
    case NPVariantType_Void:
        return "undefined";
    case NPVariantType_Null:
        return "null";
    case NPVariantType_Bool:
        return value.boolValue ? "true" : "false";
    case NPVariantType_Int32:
        snprintf(text, sizeof text, "%d", value.intValue);
        return text;
    case NPVariantType_Double:
        snprintf(text, sizeof text, "%g", value.doubleValue);
        return text;
    case NPVariantType_String:
        return "\"" + value.text + "\"";
    default:
        return "[object]";
    }
}

// A page object: an array of elements by index, or an observer whose
// invoked methods are recorded.
struct ScriptRuntime::PageObject : NPObject {
    bool isArray = false;
    std::map<int32, ScriptValue> elements;
    std::function<void(const ScriptRuntimeCall&)> onInvoke;
    std::function<void(int32, const ScriptValue&)> onSet;
    bool answerInvoke = true;
    std::map<std::string, ScriptValue> properties; // read with getproperty
};

namespace {

ScriptRuntime* runtime() {
    BrowserHost* host = BrowserHost::current();
    return host ? &host->script : nullptr;
}

} // namespace

// The table entries, the page objects' class, and the page's calls, with
// access to the runtime's insides.
struct ScriptEntries {
    static ScriptRuntime::PageObject* page(NPObject* object) {
        return static_cast<ScriptRuntime::PageObject*>(object);
    }

    static NPIdentifier getStringIdentifier(const NPUTF8* name) {
        ScriptRuntime* r = runtime();
        r->record("getstringidentifier").identifier = name ? name : "";
        if (!name) {
            r->faults.push_back("getstringidentifier of a null name");
            return nullptr;
        }
        return r->identifier(std::string(name));
    }
    static void getStringIdentifiers(const NPUTF8** names, int32 count, NPIdentifier* ids) {
        for (int32 i = 0; i < count; ++i)
            ids[i] = getStringIdentifier(names[i]);
    }
    static NPIdentifier getIntIdentifier(int32 index) {
        ScriptRuntime* r = runtime();
        r->record("getintidentifier").identifier = std::to_string(index);
        return r->identifier(index);
    }
    static bool identifierIsString(NPIdentifier id) {
        ScriptRuntime* r = runtime();
        r->record("identifierisstring").identifier = r->identifierText(id);
        const ScriptRuntime::Identifier* known = r->identifierOf(id);
        return known && known->isString;
    }
    static NPUTF8* utf8FromIdentifier(NPIdentifier id) {
        ScriptRuntime* r = runtime();
        r->record("utf8fromidentifier").identifier = r->identifierText(id);
        const ScriptRuntime::Identifier* known = r->identifierOf(id);
        if (!known || !known->isString) return nullptr;
        // The plug-in frees it with memfree, as the browser's allocation.
        char* text = static_cast<char*>(
            BrowserHost::current()->funcs.memalloc(static_cast<uint32>(known->name.size() + 1)));
        memcpy(text, known->name.c_str(), known->name.size() + 1);
        return text;
    }
    static int32 intFromIdentifier(NPIdentifier id) {
        ScriptRuntime* r = runtime();
        r->record("intfromidentifier").identifier = r->identifierText(id);
        const ScriptRuntime::Identifier* known = r->identifierOf(id);
        return known && !known->isString ? known->index : 0;
    }
    static NPObject* createObject(NPP npp, NPClass* aClass) {
        ScriptRuntime* r = runtime();
        r->record("createobject");
        NPObject* object = r->create(npp, aClass, true);
        r->calls.back().object = object;
        return object;
    }
    static NPObject* retainObject(NPObject* object) {
        ScriptRuntime* r = runtime();
        r->record("retainobject", object);
        if (r->checkLive(object, "retainobject")) ++object->referenceCount;
        return object;
    }
    static void releaseObject(NPObject* object) {
        ScriptRuntime* r = runtime();
        r->record("releaseobject", object);
        r->release(object);
    }
    static bool invoke(NPP, NPObject* object, NPIdentifier name, const NPVariant* args, uint32 count,
                       NPVariant* result) {
        ScriptRuntime* r = runtime();
        ScriptRuntimeCall& call = r->record("invoke", object);
        call.identifier = r->identifierText(name);
        for (uint32 i = 0; i < count; ++i)
            call.arguments.push_back(r->valueOf(args[i]));
        if (!r->checkLive(object, "invoke") || !r->identifierOf(name)) return false;
        if (!result) {
            r->faults.push_back("invoke without a result variant");
            return false;
        }
        NeuteredCall waiting; // the page's script runs
        return object->_class->invoke && object->_class->invoke(object, name, args, count, result);
    }
    static bool invokeDefault(NPP, NPObject* object, const NPVariant* args, uint32 count, NPVariant* result) {
        ScriptRuntime* r = runtime();
        ScriptRuntimeCall& call = r->record("invokedefault", object);
        for (uint32 i = 0; i < count; ++i)
            call.arguments.push_back(r->valueOf(args[i]));
        if (!r->checkLive(object, "invokedefault") || !result) return false;
        NeuteredCall waiting;
        return object->_class->invokeDefault && object->_class->invokeDefault(object, args, count, result);
    }
    // The page's script engine is not played: a script is recorded, run
    // with the windows of a plug-in process neutered, and answers undefined.
    static bool evaluate(NPP, NPObject* object, NPString* script, NPVariant* result) {
        ScriptRuntime* r = runtime();
        ScriptRuntimeCall& call = r->record("evaluate", object);
        if (script && script->UTF8Characters) call.text.assign(script->UTF8Characters, script->UTF8Length);
        if (!r->checkLive(object, "evaluate") || !result) return false;
        NeuteredCall waiting;
        result->type = NPVariantType_Void;
        result->value.objectValue = nullptr;
        return true;
    }
    static bool setProperty(NPP, NPObject* object, NPIdentifier name, const NPVariant* value) {
        ScriptRuntime* r = runtime();
        ScriptRuntimeCall& call = r->record("setproperty", object);
        call.identifier = r->identifierText(name);
        if (value) call.arguments.push_back(r->valueOf(*value));
        if (!r->checkLive(object, "setproperty") || !r->identifierOf(name) || !value) return false;
        NeuteredCall waiting; // a setter of the page's may run
        return object->_class->setProperty && object->_class->setProperty(object, name, value);
    }
    static bool getProperty(NPP, NPObject* object, NPIdentifier name, NPVariant* result) {
        ScriptRuntime* r = runtime();
        r->record("getproperty", object).identifier = r->identifierText(name);
        if (!r->checkLive(object, "getproperty") || !result) return false;
        NeuteredCall waiting; // a getter of the page's may run
        return object->_class->getProperty && object->_class->getProperty(object, name, result);
    }
    static bool hasMethodEntry(NPP, NPObject* object, NPIdentifier name) {
        ScriptRuntime* r = runtime();
        r->record("hasmethod", object).identifier = r->identifierText(name);
        if (!r->checkLive(object, "hasmethod")) return false;
        return object->_class->hasMethod && object->_class->hasMethod(object, name);
    }
    static void releaseVariantValue(NPVariant* variant) {
        ScriptRuntime* r = runtime();
        r->record("releasevariantvalue");
        if (variant) r->releaseVariant(*variant);
    }
    static void setException(NPObject* object, const NPUTF8* message) {
        ScriptRuntime* r = runtime();
        ScriptRuntimeCall& call = r->record("setexception", object);
        call.text = message ? message : "";
        if (!message) r->faults.push_back("setexception without a message");
    }

    // The page objects' class.
    static NPObject* allocatePage(NPP, NPClass*) { return new ScriptRuntime::PageObject; }
    static void deallocatePage(NPObject* object) {
        ScriptRuntime* r = runtime();
        for (auto& property : page(object)->properties)
            if (property.second.type == NPVariantType_Object && r) r->release(property.second.object);
        delete page(object);
    }
    static bool getPageProperty(NPObject* object, NPIdentifier name, NPVariant* result) {
        ScriptRuntime* r = runtime();
        const ScriptRuntime::Identifier* known = r->identifierOf(name);
        ScriptRuntime::PageObject* p = page(object);
        if (!known || !known->isString) return false;
        auto found = p->properties.find(known->name);
        if (found == p->properties.end()) return false;
        const ScriptValue& value = found->second;
        result->type = value.type;
        result->value.objectValue = nullptr;
        if (value.type == NPVariantType_String) {
            // The browser's allocation, freed by the reader's releasevariantvalue.
            char* text = static_cast<char*>(
                BrowserHost::current()->funcs.memalloc(static_cast<uint32>(value.text.size() + 1)));
            memcpy(text, value.text.data(), value.text.size());
            text[value.text.size()] = '#'; // not terminated
            result->value.stringValue.UTF8Characters = text;
            result->value.stringValue.UTF8Length = static_cast<uint32>(value.text.size());
        } else if (value.type == NPVariantType_Object) {
            r->retain(value.object);
            result->value.objectValue = value.object;
        } else if (value.type == NPVariantType_Int32) {
            result->value.intValue = value.intValue;
        }
        return true;
    }
    static bool invokePage(NPObject* object, NPIdentifier name, const NPVariant*, uint32, NPVariant* result) {
        ScriptRuntime::PageObject* p = page(object);
        if (p->isArray) return false;
        ScriptRuntime* r = runtime();
        ScriptRuntimeCall call = r->calls.back(); // the invoke just recorded
        result->type = NPVariantType_Void;
        (void)name;
        // Copied first: the script may let go of the object inside its method.
        std::function<void(const ScriptRuntimeCall&)> onInvoke = p->onInvoke;
        bool answer = p->answerInvoke;
        if (onInvoke) onInvoke(call);
        if (!r->isLive(object))
            r->faults.push_back("an object deallocated inside its own method: its caller held no reference");
        return answer;
    }
    static bool setPagePropery(NPObject* object, NPIdentifier name, const NPVariant* value) {
        ScriptRuntime* r = runtime();
        const ScriptRuntime::Identifier* known = r->identifierOf(name);
        ScriptRuntime::PageObject* p = page(object);
        if (!p->isArray || !known || known->isString) return false;
        if (value->type == NPVariantType_String || value->type == NPVariantType_Object)
            r->faults.push_back("an array element set to a string or an object");
        ScriptValue element = r->valueOf(*value);
        p->elements[known->index] = element;
        // Copied first: the setter may let go of the array.
        std::function<void(int32, const ScriptValue&)> onSet = p->onSet;
        if (onSet) onSet(known->index, element);
        return true;
    }
};

namespace {

NPClass pageClass = {
    NP_CLASS_STRUCT_VERSION,
    ScriptEntries::allocatePage,
    ScriptEntries::deallocatePage,
    nullptr,
    nullptr,
    ScriptEntries::invokePage,
    nullptr,
    nullptr,
    ScriptEntries::getPageProperty,
    ScriptEntries::setPagePropery,
    nullptr,
    nullptr,
    nullptr,
};

} // namespace

ScriptRuntime::ScriptRuntime(NPNetscapeFuncs& funcs) {
    funcs.getstringidentifier = ScriptEntries::getStringIdentifier;
    funcs.getstringidentifiers = ScriptEntries::getStringIdentifiers;
    funcs.getintidentifier = ScriptEntries::getIntIdentifier;
    funcs.identifierisstring = ScriptEntries::identifierIsString;
    funcs.utf8fromidentifier = ScriptEntries::utf8FromIdentifier;
    funcs.intfromidentifier = ScriptEntries::intFromIdentifier;
    funcs.createobject = ScriptEntries::createObject;
    funcs.retainobject = ScriptEntries::retainObject;
    funcs.releaseobject = ScriptEntries::releaseObject;
    funcs.invoke = ScriptEntries::invoke;
    funcs.invokeDefault = ScriptEntries::invokeDefault;
    funcs.evaluate = ScriptEntries::evaluate;
    funcs.getproperty = ScriptEntries::getProperty;
    funcs.setproperty = ScriptEntries::setProperty;
    funcs.hasmethod = ScriptEntries::hasMethodEntry;
    funcs.releasevariantvalue = ScriptEntries::releaseVariantValue;
    funcs.setexception = ScriptEntries::setException;
}

ScriptRuntime::~ScriptRuntime() {
    // The page's objects go with the page; the plug-in's own objects are
    // left alone, since their class lives in the plug-in.
    for (NPObject* object : live)
        if (object->_class == &pageClass) delete static_cast<PageObject*>(object);
}

ScriptRuntime* ScriptRuntime::current() {
    return runtime();
}

NPIdentifier ScriptRuntime::identifier(const std::string& name) {
    std::unique_ptr<Identifier>& id = stringIds[name];
    if (!id) id.reset(new Identifier{true, name, 0});
    return id.get();
}

NPIdentifier ScriptRuntime::identifier(int32 index) {
    std::unique_ptr<Identifier>& id = intIds[index];
    if (!id) id.reset(new Identifier{false, "", index});
    return id.get();
}

const ScriptRuntime::Identifier* ScriptRuntime::identifierOf(NPIdentifier id) {
    for (const auto& known : stringIds)
        if (known.second.get() == id) return known.second.get();
    for (const auto& known : intIds)
        if (known.second.get() == id) return known.second.get();
    faults.push_back("an identifier the browser never gave out");
    return nullptr;
}

std::string ScriptRuntime::identifierText(NPIdentifier id) {
    for (const auto& known : stringIds)
        if (known.second.get() == id) return known.first;
    for (const auto& known : intIds)
        if (known.second.get() == id) return std::to_string(known.first);
    return "?";
}

ScriptRuntimeCall& ScriptRuntime::record(const char* name, NPObject* object) {
    calls.push_back(ScriptRuntimeCall());
    calls.back().name = name;
    calls.back().object = object;
    return calls.back();
}

bool ScriptRuntime::checkLive(NPObject* object, const char* operation) {
    if (object && live.count(object)) return true;
    faults.push_back(std::string(operation) + " of an object that is not live");
    return false;
}

NPObject* ScriptRuntime::create(NPP npp, NPClass* aClass, bool byPlugin) {
    if (!aClass) {
        faults.push_back("createobject without a class");
        return nullptr;
    }
    NPObject* object = aClass->allocate ? aClass->allocate(npp, aClass) : new NPObject;
    if (!object) return nullptr;
    object->_class = aClass;
    object->referenceCount = 1;
    live.insert(object);
    if (byPlugin) madeByPlugin.insert(object);
    return object;
}

NPObject* ScriptRuntime::newArray(const std::vector<ScriptValue>& values,
                                  std::function<void(int32, const ScriptValue&)> onSet) {
    PageObject* array = static_cast<PageObject*>(create(nullptr, &pageClass, false));
    array->isArray = true;
    array->onSet = onSet;
    for (size_t i = 0; i < values.size(); ++i)
        array->elements[static_cast<int32>(i)] = values[i];
    return array;
}

std::vector<ScriptValue> ScriptRuntime::elements(NPObject* array) const {
    std::vector<ScriptValue> values;
    if (!isLive(array) || array->_class != &pageClass) return values;
    for (const auto& element : static_cast<PageObject*>(array)->elements)
        values.push_back(element.second);
    return values;
}

NPObject* ScriptRuntime::newObserver(std::function<void(const ScriptRuntimeCall&)> onInvoke, bool answer) {
    PageObject* observer = static_cast<PageObject*>(create(nullptr, &pageClass, false));
    observer->onInvoke = onInvoke;
    observer->answerInvoke = answer;
    return observer;
}

NPObject* ScriptRuntime::newPageObject(const std::map<std::string, ScriptValue>& properties) {
    PageObject* object = static_cast<PageObject*>(create(nullptr, &pageClass, false));
    object->properties = properties;
    for (auto& property : object->properties)
        if (property.second.type == NPVariantType_Object) retain(property.second.object);
    return object;
}

NPObject* ScriptRuntime::retain(NPObject* object) {
    if (checkLive(object, "retain")) ++object->referenceCount;
    return object;
}

void ScriptRuntime::release(NPObject* object) {
    if (!checkLive(object, "releaseobject")) return;
    if (object->referenceCount == 0) {
        faults.push_back("releaseobject of an object without references");
        return;
    }
    if (--object->referenceCount) return;
    live.erase(object);
    madeByPlugin.erase(object);
    if (object->_class->deallocate)
        object->_class->deallocate(object);
    else
        delete object;
}

int ScriptRuntime::liveCreatedObjects() const {
    return static_cast<int>(madeByPlugin.size());
}

void ScriptRuntime::releaseVariant(NPVariant& variant) {
    if (variant.type == NPVariantType_String) {
        void* text = const_cast<NPUTF8*>(variant.value.stringValue.UTF8Characters);
        BrowserHost* host = BrowserHost::current();
        if (text && !host->allocations.count(text))
            faults.push_back("a string variant whose characters the browser did not allocate");
        else if (text)
            host->funcs.memfree(text);
    } else if (variant.type == NPVariantType_Object) {
        release(variant.value.objectValue);
    }
    variant.type = NPVariantType_Void;
    variant.value.objectValue = nullptr;
}

NPVariant ScriptRuntime::variantOf(const ScriptValue& value, std::vector<std::unique_ptr<char[]>>& keep) {
    NPVariant variant;
    variant.type = value.type;
    variant.value.objectValue = nullptr;
    switch (value.type) {
    case NPVariantType_Bool:
        variant.value.boolValue = value.boolValue;
        break;
    case NPVariantType_Int32:
        variant.value.intValue = value.intValue;
        break;
    case NPVariantType_Double:
        variant.value.doubleValue = value.doubleValue;
        break;
    case NPVariantType_String: {
        // Not terminated: the byte after the text is not a zero.
        keep.emplace_back(new char[value.text.size() + 1]);
        memcpy(keep.back().get(), value.text.data(), value.text.size());
        keep.back()[value.text.size()] = '#';
        variant.value.stringValue.UTF8Characters = keep.back().get();
        variant.value.stringValue.UTF8Length = static_cast<uint32>(value.text.size());
        break;
    }
    case NPVariantType_Object:
        variant.value.objectValue = value.object;
        break;
    default:
        break;
    }
    return variant;
}

ScriptValue ScriptRuntime::valueOf(const NPVariant& variant) {
    ScriptValue value;
    value.type = variant.type;
    switch (variant.type) {
    case NPVariantType_Bool:
        value.boolValue = variant.value.boolValue;
        break;
    case NPVariantType_Int32:
        value.intValue = variant.value.intValue;
        break;
    case NPVariantType_Double:
        value.doubleValue = variant.value.doubleValue;
        break;
    case NPVariantType_String:
        if (variant.value.stringValue.UTF8Characters)
            value.text.assign(variant.value.stringValue.UTF8Characters, variant.value.stringValue.UTF8Length);
        break;
    case NPVariantType_Object:
        value.object = variant.value.objectValue;
        break;
    case NPVariantType_Void:
    case NPVariantType_Null:
        break;
    default:
        faults.push_back("a variant of unknown type " + std::to_string(variant.type));
    }
    return value;
}

bool ScriptRuntime::hasMethod(NPObject* object, const std::string& name) {
    if (!checkLive(object, "hasMethod")) return false;
    return object->_class->hasMethod && object->_class->hasMethod(object, identifier(name));
}

bool ScriptRuntime::invoke(NPObject* object, const std::string& name,
                           const std::vector<ScriptValue>& arguments, ScriptValue& result) {
    result = ScriptValue();
    if (!checkLive(object, "invoke")) return false;
    std::vector<std::unique_ptr<char[]>> keep;
    std::vector<NPVariant> variants;
    for (const ScriptValue& argument : arguments)
        variants.push_back(variantOf(argument, keep));
    NPVariant answer;
    // A result the plug-in leaves alone must still read as something.
    answer.type = static_cast<NPVariantType>(0x7EADBEEF);
    answer.value.objectValue = nullptr;
    bool answered =
        object->_class->invoke &&
        object->_class->invoke(object, identifier(name), variants.empty() ? nullptr : variants.data(),
                               static_cast<uint32>(variants.size()), &answer);
    if (answered) {
        result = valueOf(answer);
        releaseVariant(answer);
    } else if (answer.type != static_cast<NPVariantType>(0x7EADBEEF) && answer.type != NPVariantType_Void) {
        faults.push_back("a refused invoke that left a result of type " + std::to_string(answer.type));
    }
    return answered;
}

std::vector<std::string> ScriptRuntime::enumerate(NPObject* object) {
    std::vector<std::string> names;
    if (!checkLive(object, "enumerate") || !object->_class->enumerate) return names;
    NPIdentifier* ids = nullptr;
    uint32 count = 0;
    if (!object->_class->enumerate(object, &ids, &count)) return names;
    for (uint32 i = 0; i < count; ++i)
        names.push_back(identifierText(ids[i]));
    BrowserHost* host = BrowserHost::current();
    if (!host->allocations.count(ids))
        faults.push_back("an enumeration whose array the browser did not allocate");
    else
        host->funcs.memfree(ids);
    return names;
}

std::vector<ScriptRuntimeCall> ScriptRuntime::callsTo(const std::string& name) const {
    std::vector<ScriptRuntimeCall> found;
    for (const ScriptRuntimeCall& call : calls)
        if (call.name == name) found.push_back(call);
    return found;
}

std::vector<std::string> ScriptRuntime::callNames() const {
    std::vector<std::string> names;
    for (const ScriptRuntimeCall& call : calls)
        names.push_back(call.name);
    return names;
}

std::vector<std::string> ScriptRuntime::exceptions() const {
    std::vector<std::string> messages;
    for (const ScriptRuntimeCall& call : calls)
        if (call.name == "setexception") messages.push_back(call.text);
    return messages;
}
