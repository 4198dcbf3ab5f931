// The NPRuntime bridge: the embed's scriptable object, which offers the 35
// scripting methods to the page's scripts. invoke converts the script's
// variants for the shared method of that name (ScriptMethods.cpp) by the
// method's JRI signature, runs it and converts its answer into a variant. A
// call with the wrong number or kinds of arguments is refused with an
// exception before anything is sent. The object outlives its embed when the
// page keeps it: it is then cut off and refuses every call.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "../instance/PluginInstance.h"
#include "../plugin/browser.h"
#include "../plugin/callbacks.h"
#include "../plugin/version.h"
#include "ScriptMethods.h"

namespace {

struct EmbedObject : NPObject {
    NPP npp; // null once the embed is gone
};

EmbedObject* embedObject(NPObject* object) {
    return static_cast<EmbedObject*>(object);
}

// The longest string argument taken, in bytes: far beyond any URL or atom,
// and short of what a 32-bit process could copy.
const size_t MAXIMUM_TEXT = 0x40000000;

// What a parameter of a JRI signature takes from a script.
enum ParameterKind { NUMBER, BOOLEAN, REAL, TEXT, ARRAY, OBSERVER };

const char* const KIND_NAMES[] = {"a number", "a boolean or a number",
                                  "a number", "a string",
                                  "an array", "an observer object, null or undefined"};

// The parameters of a signature such as "(ILjava/lang/String;[I)V"; false
// for a signature longer than a call holds.
bool parameterKinds(const char* signature, ParameterKind* kinds, int& count) {
    count = 0;
    for (const char* at = signature + 1; *at && *at != ')'; ++at) {
        if (count == ScriptCall::MAXIMUM_ARGUMENTS) return false;
        ParameterKind kind = NUMBER;
        switch (*at) {
        case 'Z':
            kind = BOOLEAN;
            break;
        case 'F':
            kind = REAL;
            break;
        case '[':
            kind = ARRAY;
            ++at; // the element type
            break;
        case 'L':
            kind = strncmp(at, "Ljava/lang/String;", 18) == 0 ? TEXT : OBSERVER;
            at = strchr(at, ';');
            break;
        }
        kinds[count++] = kind;
    }
    return true;
}

bool isNumber(const NPVariant& value) {
    return value.type == NPVariantType_Int32 || value.type == NPVariantType_Double;
}

// A script number as the int32 a JRI native would have received: a double
// truncated toward zero and clamped to the int32 range, NaN as 0.
int32 int32Of(const NPVariant& value) {
    if (value.type == NPVariantType_Int32) return value.value.intValue;
    double real = value.value.doubleValue;
    if (std::isnan(real)) return 0;
    if (real >= 2147483647.0) return 2147483647;
    if (real <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32>(real);
}

float floatOf(const NPVariant& value) {
    return value.type == NPVariantType_Int32 ? static_cast<float>(value.value.intValue)
                                             : static_cast<float>(value.value.doubleValue);
}

void setVoid(NPVariant& variant) {
    variant.type = NPVariantType_Void;
    variant.value.objectValue = nullptr;
}

// One invoke's call: the numbers converted up front, the texts copied into
// terminated buffers of the plug-in's own, the array and observer objects as
// the script gave them.
class NpScriptCall : public ScriptCall {
  public:
    // plugin: the live embed of npp, which the call watches from now on.
    NpScriptCall(NPP npp, PluginInstance* plugin, const char* method)
        : npp(npp), target(plugin), method(method) {}
    ~NpScriptCall() override {
        for (char* text : texts)
            delete[] text;
    }
    NpScriptCall(const NpScriptCall&) = delete;
    NpScriptCall& operator=(const NpScriptCall&) = delete;

    // The embed the call was made on while it lives: an embed made later at
    // the same address or with the same NPP is not this call's.
    PluginInstance* embed() override { return target.get(); }

    bool readTexts(std::initializer_list<int> positions, const char** found) override {
        int at = 0;
        for (int position : positions)
            if (!(found[at++] = texts[position])) return false;
        return true;
    }

    bool openOutputs(std::initializer_list<int> positions) override {
        for (int position : positions)
            if (!objects[position]) return false;
        return true;
    }

    bool storeInt(int position, int32 value) override {
        NPVariant element;
        element.type = NPVariantType_Int32;
        element.value.intValue = value;
        return storeElement(position, element);
    }

    bool storeFloatBits(int position, int32 bits) override {
        float real;
        memcpy(&real, &bits, sizeof real);
        NPVariant element;
        element.type = NPVariantType_Double;
        element.value.doubleValue = real;
        return storeElement(position, element);
    }

    void keepObserver(PluginInstance* plugin, int position) override {
        plugin->setObjectObserver(objects[position]);
    }

    // Converts the script's arguments for a method of that signature; false,
    // with the script's exception text in problem, when they do not fit.
    bool take(const char* signature, const NPVariant* args, uint32 count) {
        ParameterKind kinds[MAXIMUM_ARGUMENTS];
        int expected = 0;
        if (!parameterKinds(signature, kinds, expected)) return refuse("its signature cannot be read");
        // GetVersion also answers without its three arrays.
        bool optional = strcmp(method, "GetVersion") == 0 && count == 0;
        if (count != static_cast<uint32>(expected) && !optional) return refuseCount(kinds, expected);
        for (uint32 i = 0; i < count; ++i)
            if (!takeOne(static_cast<int>(i), kinds[i], args[i])) return false;
        return true;
    }

    const char* problem() const { return problemText; }

  private:
    bool takeOne(int position, ParameterKind kind, const NPVariant& value) {
        switch (kind) {
        case NUMBER:
            if (!isNumber(value)) return refuseType(position, kind);
            numbers[position] = int32Of(value);
            return true;
        case BOOLEAN:
            if (value.type == NPVariantType_Bool) {
                numbers[position] = value.value.boolValue ? 1 : 0;
                return true;
            }
            if (!isNumber(value)) return refuseType(position, kind);
            numbers[position] = int32Of(value);
            return true;
        case REAL:
            if (!isNumber(value)) return refuseType(position, kind);
            reals[position] = floatOf(value);
            return true;
        case TEXT:
            return value.type == NPVariantType_String ? copyText(position, value.value.stringValue)
                                                      : refuseType(position, kind);
        case ARRAY:
            if (value.type != NPVariantType_Object || !value.value.objectValue)
                return refuseType(position, kind);
            objects[position] = value.value.objectValue;
            return true;
        case OBSERVER:
            if (value.type == NPVariantType_Null || value.type == NPVariantType_Void) return true;
            if (value.type != NPVariantType_Object) return refuseType(position, kind);
            objects[position] = value.value.objectValue;
            return true;
        }
        return false;
    }

    // The script's string is not terminated and may hold any byte; one that
    // holds a zero byte could not reach the viewer whole, and is refused.
    bool copyText(int position, const NPString& string) {
        size_t length = string.UTF8Length;
        if (length && !string.UTF8Characters) return refuse("a string without characters");
        // No copy with its terminator could be made of it: refused before any byte is read.
        if (length >= MAXIMUM_TEXT) return refuse("a string too long to copy");
        if (length && memchr(string.UTF8Characters, 0, length)) {
            snprintf(problemText, sizeof problemText, "%s: argument %d must be a string without zero bytes",
                     method, position + 1);
            return false;
        }
        char* text = new (std::nothrow) char[length + 1];
        if (!text) return refuse("not enough memory for a string argument");
        if (length) memcpy(text, string.UTF8Characters, length);
        text[length] = '\0';
        texts[position] = text;
        return true;
    }

    // The browser runs the page's setter inside NPN_SetProperty, which may
    // end the embed: its NPP is then no longer named to the browser.
    bool storeElement(int position, const NPVariant& element) {
        if (!target) return false;
        NPN_SetProperty(npp, objects[position], NPN_GetIntIdentifier(0), &element);
        return static_cast<bool>(target);
    }

    bool refuse(const char* what) {
        snprintf(problemText, sizeof problemText, "%s: %s", method, what);
        return false;
    }

    bool refuseType(int position, ParameterKind kind) {
        snprintf(problemText, sizeof problemText, "%s: argument %d must be %s", method, position + 1,
                 KIND_NAMES[kind]);
        return false;
    }

    bool refuseCount(const ParameterKind* kinds, int expected) {
        int used = snprintf(problemText, sizeof problemText, "%s: expected %d argument%s", method, expected,
                            expected == 1 ? "" : "s");
        for (int i = 0; i < expected && used > 0 && used < static_cast<int>(sizeof problemText); ++i)
            used += snprintf(problemText + used, sizeof problemText - used, "%s%s", i ? ", " : " (",
                             KIND_NAMES[kinds[i]]);
        if (expected && used > 0 && used < static_cast<int>(sizeof problemText))
            snprintf(problemText + used, sizeof problemText - used, ")");
        return false;
    }

    NPP npp;
    InstanceGuard<PluginInstance> target;
    const char* method;
    char* texts[MAXIMUM_ARGUMENTS] = {};
    NPObject* objects[MAXIMUM_ARGUMENTS] = {};
    char problemText[256] = {};
};

// The method of that identifier, or null for another name or an int identifier.
const ScriptMethodEntry* methodOf(NPIdentifier name) {
    if (!name || !NPN_IdentifierIsString(name)) return nullptr;
    NPUTF8* text = NPN_UTF8FromIdentifier(name);
    if (!text) return nullptr;
    const ScriptMethodEntry* entry = findScriptMethod(text, strlen(text));
    NPN_MemFree(text);
    return entry;
}

// The method's answer as a variant, by the signature's result type.
bool answerOf(const ScriptMethodEntry& entry, const ScriptCall& call, NPVariant& result) {
    const char* type = strchr(entry.signature, ')') + 1;
    // GetVersion answers the version text, whatever its arrays got.
    if (strcmp(entry.name, "GetVersion") == 0) type = "Ljava/lang/String;";
    switch (*type) {
    case 'V':
        setVoid(result);
        return true;
    case 'Z':
        result.type = NPVariantType_Bool;
        result.value.boolValue = call.answerNumber != 0;
        return true;
    case 'F':
        result.type = NPVariantType_Double;
        result.value.doubleValue = call.answerReal;
        return true;
    case 'L': {
        // The browser frees a string result with its own allocator.
        size_t length = call.textLength();
        char* text = static_cast<char*>(NPN_MemAlloc(static_cast<uint32>(length + 1)));
        if (!text) return false;
        memcpy(text, call.text(), length + 1);
        result.type = NPVariantType_String;
        result.value.stringValue.UTF8Characters = text;
        result.value.stringValue.UTF8Length = static_cast<uint32>(length);
        return true;
    }
    default: // int and short
        result.type = NPVariantType_Int32;
        result.value.intValue = call.answerNumber;
        return true;
    }
}

NPObject* allocateEmbedObject(NPP npp, NPClass*) {
    EmbedObject* object = new (std::nothrow) EmbedObject;
    if (!object) return nullptr;
    object->npp = npp;
    return object;
}

void deallocateEmbedObject(NPObject* object) {
    delete embedObject(object);
}

// The browser gives up the page's objects: the embed is no longer reached.
void invalidateEmbedObject(NPObject* object) {
    embedObject(object)->npp = nullptr;
}

bool hasMethod(NPObject*, NPIdentifier name) {
    return methodOf(name) != nullptr;
}

bool invoke(NPObject* object, NPIdentifier name, const NPVariant* args, uint32 argCount, NPVariant* result) {
    if (!result) return false;
    setVoid(*result);
    const ScriptMethodEntry* entry = methodOf(name);
    if (!entry) return false;
    NPP npp = embedObject(object)->npp;
    // A cut-off object no longer reaches any embed, whatever lives at its
    // former address now.
    PluginInstance* plugin = npp ? PluginInstance::live(npp) : nullptr;
    if (!plugin) return false;
    if (argCount && !args) return false;
    NpScriptCall call(npp, plugin, entry->name);
    if (!call.take(entry->signature, args, argCount)) {
        NPN_SetException(object, call.problem());
        return false;
    }
    // The method may pump messages and run script that releases this object
    // or destroys the embed: nothing of either is touched after it.
    entry->method(call);
    return answerOf(*entry, call, *result);
}

bool enumerate(NPObject*, NPIdentifier** identifiers, uint32* count) {
    if (!identifiers || !count) return false;
    NPIdentifier* names =
        static_cast<NPIdentifier*>(NPN_MemAlloc(SCRIPT_METHOD_COUNT * sizeof(NPIdentifier)));
    if (!names) return false;
    for (int i = 0; i < SCRIPT_METHOD_COUNT; ++i)
        names[i] = NPN_GetStringIdentifier(SCRIPT_METHODS[i].name);
    *identifiers = names;
    *count = SCRIPT_METHOD_COUNT;
    return true;
}

bool noProperty(NPObject*, NPIdentifier) {
    return false;
}
bool getNoProperty(NPObject*, NPIdentifier, NPVariant*) {
    return false;
}
bool setNoProperty(NPObject*, NPIdentifier, const NPVariant*) {
    return false;
}
bool noDefault(NPObject*, const NPVariant*, uint32, NPVariant*) {
    return false;
}

NPClass embedClass = {
    NP_CLASS_STRUCT_VERSION,
    allocateEmbedObject,
    deallocateEmbedObject,
    invalidateEmbedObject,
    hasMethod,
    invoke,
    noDefault,
    noProperty,
    getNoProperty,
    setNoProperty,
    noProperty,
    enumerate,
    noDefault,
};

} // namespace

NPObject* PluginInstance::scriptableObject() {
    if (!scriptable) scriptable = NPN_CreateObject(npp, &embedClass);
    return scriptable;
}

void PluginInstance::releaseScriptableObject() {
    NPObject* object = scriptable;
    if (!object) return;
    scriptable = nullptr;
    // Only an object of the plug-in's class is cut off; the browser's
    // allocation holds what allocate made.
    if (object->_class == &embedClass) embedObject(object)->npp = nullptr;
    NPN_ReleaseObject(object);
}

NPError NPP_GetValue(NPP instance, NPPVariable variable, void* value) {
    if (!instance || !value) return NPERR_INVALID_PARAM;
    switch (variable) {
    case NPPVpluginNameString:
        *static_cast<const char**>(value) = TAVOLIN_PRODUCT_NAME;
        return NPERR_NO_ERROR;
    case NPPVpluginDescriptionString:
        *static_cast<const char**>(value) = TAVOLIN_FILE_DESCRIPTION;
        return NPERR_NO_ERROR;
    case NPPVpluginScriptableNPObject: {
        PluginInstance* plugin = PluginInstance::live(instance);
        if (!plugin) return NPERR_INVALID_INSTANCE_ERROR;
        NPObject* object = plugin->scriptableObject();
        if (!object) return NPERR_GENERIC_ERROR;
        // The caller's reference, which it releases.
        *static_cast<NPObject**>(value) = NPN_RetainObject(object);
        return NPERR_NO_ERROR;
    }
    default:
        return NPERR_INVALID_PARAM;
    }
}
