#include "JriEnvironment.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "PluginProcess.h"

namespace {

const char* const PLUGIN_CLASS = "netscape/plugin/Plugin";
const char* const SCRIPTING_CLASS = "brindlemar/tavolin/TavolinPlugin";
const char* const OBSERVER_CLASS = "brindlemar/tavolin/TavolinObserver";
const char* const CLASS_NOT_FOUND = "java/lang/ClassNotFoundException";

// The JRI's slots and operation numbers, stated here on their own rather than
// taken from the plug-in's declarations, so that a wrong number there shows up
// as a fault. Each operation sits in the slot of its number, except the
// int-returning method call, which sits in slot 36 and is passed 21.
enum : jint {
    FIND_CLASS = 4,
    THROW_NEW = 6,
    NEW_GLOBAL_REF = 10,
    DISPOSE_GLOBAL_REF = 11,
    GET_GLOBAL_REF = 12,
    GET_METHOD_ID = 20,
    CALL_METHOD = 21,
    CALL_METHOD_INT_SLOT = 36,
    GET_FIELD_ID = 48,
    NEW_STRING_UTF = 118,
    GET_STRING_UTF_CHARS = 120,
    GET_SCALAR_ARRAY_ELEMENTS = 123,
    REGISTER_NATIVES = 128,
    UNREGISTER_NATIVES = 129,
};

// Longest native list that RegisterNatives copies while looking for its terminator.
const int NATIVE_LIST_LIMIT = 1024;

std::string format(const char* pattern, ...) {
    char text[256];
    va_list arguments;
    va_start(arguments, pattern);
    int length = vsnprintf(text, sizeof text, pattern, arguments);
    va_end(arguments);
    return length < 0 ? std::string(pattern) : std::string(text);
}

std::string textOrEmpty(const char* text) {
    return text ? text : "";
}

// Reads the arguments of a method of that signature from a variadic list,
// as C passes them: int-sized values as int, float as double.
std::vector<JavaValue> readArguments(const std::string& signature, va_list arguments) {
    std::vector<JavaValue> values;
    size_t at = signature.find('(');
    if (at == std::string::npos) return values;
    for (++at; at < signature.size() && signature[at] != ')'; ++at) {
        JavaValue value;
        value.type = signature[at];
        switch (value.type) {
        case 'I':
        case 'S':
        case 'Z':
        case 'B':
        case 'C':
            value.intValue = va_arg(arguments, int);
            break;
        case 'J':
            value.intValue = va_arg(arguments, long long);
            break;
        case 'F':
        case 'D':
            value.floatValue = va_arg(arguments, double);
            break;
        case '[':
            while (at + 1 < signature.size() && signature[at + 1] == '[')
                ++at;
            if (at + 1 < signature.size() && signature[at + 1] == 'L')
                at = signature.find(';', at);
            else
                ++at;
            value.object = va_arg(arguments, jref);
            break;
        case 'L':
            at = signature.find(';', at);
            value.object = va_arg(arguments, jref);
            break;
        default:
            return values;
        }
        values.push_back(value);
        if (at == std::string::npos) break;
    }
    return values;
}

// The type letters of a signature's parameters ('L' for any object, '[' for
// any array) and of its result.
std::string parameterTypes(const std::string& signature) {
    std::string types;
    size_t at = signature.find('(');
    if (at == std::string::npos) return types;
    for (++at; at < signature.size() && signature[at] != ')'; ++at) {
        char type = signature[at];
        types += type;
        if (type == '[') {
            while (at + 1 < signature.size() && signature[at + 1] == '[')
                ++at;
            type = at + 1 < signature.size() ? signature[++at] : type;
        }
        if (type == 'L') at = signature.find(';', at);
        if (at == std::string::npos) break;
    }
    return types;
}

char resultType(const std::string& signature) {
    size_t close = signature.find(')');
    return close != std::string::npos && close + 1 < signature.size() ? signature[close + 1] : 'V';
}

// An argument as one slot, as the Java runtime puts it into an argument
// block: an int, short or boolean as its 32 bits, sign-extended; a float as
// its single-precision bit pattern; a reference as it is.
JRISlot slotOf(const JavaValue& value) {
    switch (value.type) {
    case 'F': {
        float single = static_cast<float>(value.floatValue);
        uint32_t bits;
        memcpy(&bits, &single, sizeof bits);
        return static_cast<JRISlot>(bits);
    }
    case 'L':
    case '[':
        return reinterpret_cast<JRISlot>(value.object);
    default:
        return static_cast<JRISlot>(static_cast<int32>(value.intValue));
    }
}

float floatOf(JRISlot slot) {
    uint32_t bits = static_cast<uint32_t>(slot);
    float value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

const int NATIVE_ARGUMENT_LIMIT = 8;

// Calls a native with its C parameter types, as a Java runtime does: each
// argument after the environment and the object is a float ('F' in types) or
// else a slot-wide integer (an int, short or boolean in its low bits, or a
// reference). A float must travel as a float, since 64-bit code passes it in
// a register of its own.
template <typename Result, typename... Passed>
Result invokeNative(void* function, JRIEnv* env, jref object, const JRISlot* slots, const char* types,
                    Passed... passed) {
    if constexpr (sizeof...(Passed) < NATIVE_ARGUMENT_LIMIT) {
        if (*types == 'F')
            return invokeNative<Result>(function, env, object, slots + 1, types + 1, passed...,
                                        floatOf(*slots));
        if (*types)
            return invokeNative<Result>(function, env, object, slots + 1, types + 1, passed..., *slots);
    }
    typedef Result (*Function)(JRIEnv*, jref, Passed...);
    return reinterpret_cast<Function>(function)(env, object, passed...);
}

} // namespace

// The functions in the environment's table, one per operation the plug-in
// may call, and the one that fills every other slot.
struct JriSlots {
    static JriEnvironment& owner(JRIEnv* env) {
        return *reinterpret_cast<JriEnvironment::Handle*>(env)->owner;
    }

    static void unexpected(JRIEnv* env, jint op, ...) {
        JriEnvironment& jri = owner(env);
        jri.record("unexpected slot", op, op);
        jri.fault(
            format("operation %d called through a slot the plug-in does not use", static_cast<int>(op)));
    }

    static jref findClass(JRIEnv* env, jint op, const char* name) {
        JriEnvironment& jri = owner(env);
        JriCall& call = jri.record("FindClass", op, FIND_CLASS);
        call.className = textOrEmpty(name);
        if (!name) jri.fault("FindClass with a null name");
        auto found = jri.classes.find(call.className);
        jref answer = found != jri.classes.end() && !found->second->missing ? found->second : nullptr;
        call.object = answer;
        return answer;
    }

    static void throwNew(JRIEnv* env, jint op, jref clazz, const char* message) {
        JriEnvironment& jri = owner(env);
        JriCall& call = jri.record("ThrowNew", op, THROW_NEW);
        call.object = clazz;
        call.className = jri.classNameOf(clazz);
        call.text = textOrEmpty(message);
        if (call.className.empty()) jri.fault("ThrowNew with something that is not a class");
    }

    static JRIGlobalRef newGlobalRef(JRIEnv* env, jint op, jref ref) {
        JriEnvironment& jri = owner(env);
        JriCall& call = jri.record("NewGlobalRef", op, NEW_GLOBAL_REF);
        call.object = ref;
        if (!ref) return nullptr;
        if (!jri.find(ref)) jri.fault("NewGlobalRef of an unknown reference");
        if (jri.nextGlobalRef >= JriEnvironment::GLOBAL_REF_SPACE) {
            jri.fault("too many global references");
            return nullptr;
        }
        JRIGlobalRef global = &jri.globalRefSpace[jri.nextGlobalRef++];
        jri.globalRefs[global] = ref;
        call.globalRef = global;
        return global;
    }

    static void disposeGlobalRef(JRIEnv* env, jint op, JRIGlobalRef ref) {
        JriEnvironment& jri = owner(env);
        JriCall& call = jri.record("DisposeGlobalRef", op, DISPOSE_GLOBAL_REF);
        call.globalRef = ref;
        auto found = jri.globalRefs.find(ref);
        if (found == jri.globalRefs.end()) {
            jri.fault("DisposeGlobalRef of a reference that is not a live global reference");
            return;
        }
        call.object = found->second;
        jri.globalRefs.erase(found);
    }

    static jref getGlobalRef(JRIEnv* env, jint op, JRIGlobalRef ref) {
        JriEnvironment& jri = owner(env);
        JriCall& call = jri.record("GetGlobalRef", op, GET_GLOBAL_REF);
        call.globalRef = ref;
        call.object = jri.referentOf(ref);
        if (!call.object) jri.fault("GetGlobalRef of a reference that is not a live global reference");
        return call.object;
    }

    static int32 memberID(JRIEnv* env, jint op, jint expected, const char* operation, jref clazz,
                          const char* name, const char* signature) {
        JriEnvironment& jri = owner(env);
        JriCall& call = jri.record(operation, op, expected);
        call.object = clazz;
        call.className = jri.classNameOf(clazz);
        call.name = textOrEmpty(name);
        call.signature = textOrEmpty(signature);
        if (call.className.empty()) jri.fault(std::string(operation) + " on something that is not a class");
        call.id = jri.nextID++;
        jri.members[call.id] = {call.className, call.name, call.signature};
        return call.id;
    }

    static JRIMethodID getMethodID(JRIEnv* env, jint op, jref clazz, const char* name,
                                   const char* signature) {
        return memberID(env, op, GET_METHOD_ID, "GetMethodID", clazz, name, signature);
    }

    static JRIFieldID getFieldID(JRIEnv* env, jint op, jref clazz, const char* name, const char* signature) {
        return memberID(env, op, GET_FIELD_ID, "GetFieldID", clazz, name, signature);
    }

    // Records a method call and checks that the method belongs to the object's
    // class; answers the object, or null when the call cannot reach one.
    static JriEnvironment::JavaObject* methodCall(JriEnvironment& jri, JriCall& call, jref object,
                                                  JRIMethodID method, va_list arguments) {
        call.object = object;
        call.id = method;
        auto member = jri.members.find(method);
        if (member == jri.members.end()) {
            jri.fault(format("%s with method ID %d, which GetMethodID never answered", call.operation.c_str(),
                             static_cast<int>(method)));
            return nullptr;
        }
        call.className = member->second.className;
        call.name = member->second.name;
        call.signature = member->second.signature;
        call.arguments = readArguments(call.signature, arguments);
        JriEnvironment::JavaObject* target = jri.find(object);
        if (!target || target->kind == JriEnvironment::JavaObject::CLASS) {
            jri.fault(call.operation + " of " + call.name + " on something that is not a script object");
            return nullptr;
        }
        if (!jri.isInstance(target, call.className)) {
            jri.fault(call.operation + " of " + call.className + "." + call.name + " on an object of " +
                      target->className);
            return nullptr;
        }
        return target;
    }

    static void* callMethod(JRIEnv* env, jint op, jref object, JRIMethodID method, ...) {
        JriEnvironment& jri = owner(env);
        JriCall& call = jri.record("CallMethod", op, CALL_METHOD);
        va_list arguments;
        va_start(arguments, method);
        JriEnvironment::JavaObject* target = methodCall(jri, call, object, method, arguments);
        va_end(arguments);
        if (!target) return nullptr;
        // The page's window and its members, as LiveConnect answers them.
        if (target->kind == JriEnvironment::JavaObject::PLUGIN && call.name == "getWindow" &&
            call.signature == "()Lnetscape/javascript/JSObject;")
            return target->window;
        if (target->kind == JriEnvironment::JavaObject::PAGE && call.name == "getMember" &&
            call.signature == "(Ljava/lang/String;)Ljava/lang/Object;") {
            JriEnvironment::JavaObject* name =
                call.arguments.empty() ? nullptr : jri.find(call.arguments[0].object);
            if (!name || name->kind != JriEnvironment::JavaObject::STRING) {
                jri.fault("getMember without a string");
                return nullptr;
            }
            auto member = target->members.find(name->text);
            return member == target->members.end() ? nullptr : member->second;
        }
        // The callback may call back in and so add calls: it gets a copy.
        if (target->onCall) {
            JriCall made = call;
            NeuteredCall waiting; // the observer's script runs
            target->onCall(made);
        }
        return nullptr;
    }

    static jint callMethodInt(JRIEnv* env, jint op, jref object, JRIMethodID method, ...) {
        JriEnvironment& jri = owner(env);
        JriCall& call = jri.record("CallMethodInt", op, CALL_METHOD);
        va_list arguments;
        va_start(arguments, method);
        JriEnvironment::JavaObject* target = methodCall(jri, call, object, method, arguments);
        va_end(arguments);
        if (!target) return 0;
        if (target->kind == JriEnvironment::JavaObject::PLUGIN && call.name == "getPeer" &&
            call.signature == "()I")
            return static_cast<jint>(reinterpret_cast<intptr_t>(target->npp));
        jri.fault("CallMethodInt of " + call.name + call.signature +
                  ", which the script object does not answer");
        return 0;
    }

    static jref newStringUTF(JRIEnv* env, jint op, const char* bytes, jint length) {
        JriEnvironment& jri = owner(env);
        JriCall& call = jri.record("NewStringUTF", op, NEW_STRING_UTF);
        if (length < 0 || (!bytes && length > 0)) {
            jri.fault(format("NewStringUTF with %d bytes at %p", static_cast<int>(length), bytes));
            return nullptr;
        }
        call.text.assign(bytes ? bytes : "", static_cast<size_t>(length));
        call.object = jri.newString(call.text);
        return call.object;
    }

    static const char* getStringUTFChars(JRIEnv* env, jint op, jref string) {
        JriEnvironment& jri = owner(env);
        JriCall& call = jri.record("GetStringUTFChars", op, GET_STRING_UTF_CHARS);
        call.object = string;
        JriEnvironment::JavaObject* target = jri.find(string);
        if (!target || target->kind != JriEnvironment::JavaObject::STRING) {
            jri.fault("GetStringUTFChars of something that is not a string");
            return nullptr;
        }
        call.text = target->text;
        return target->text.c_str();
    }

    static void* getScalarArrayElements(JRIEnv* env, jint op, jref array) {
        JriEnvironment& jri = owner(env);
        JriCall& call = jri.record("GetScalarArrayElements", op, GET_SCALAR_ARRAY_ELEMENTS);
        call.object = array;
        JriEnvironment::JavaObject* target = jri.find(array);
        // An empty array has no element 0 to give.
        if (target && target->kind == JriEnvironment::JavaObject::INT_ARRAY)
            return target->ints.empty() ? nullptr : target->ints.data();
        if (target && target->kind == JriEnvironment::JavaObject::FLOAT_ARRAY)
            return target->floats.empty() ? nullptr : target->floats.data();
        jri.fault("GetScalarArrayElements of something that is not an int or float array");
        return nullptr;
    }

    static void registerNatives(JRIEnv* env, jint op, jref clazz, const char* const* texts,
                                void* const* functions) {
        JriEnvironment& jri = owner(env);
        JriCall& call = jri.record("RegisterNatives", op, REGISTER_NATIVES);
        call.object = clazz;
        call.className = jri.classNameOf(clazz);
        if (call.className.empty()) jri.fault("RegisterNatives on something that is not a class");
        if (!texts || !functions) {
            jri.fault("RegisterNatives without a list");
            return;
        }
        for (int i = 0; i < NATIVE_LIST_LIMIT && !call.textsTerminated; ++i) {
            if (texts[i])
                call.texts.push_back(texts[i]);
            else
                call.textsTerminated = true;
        }
        for (int i = 0; i < NATIVE_LIST_LIMIT && !call.functionsTerminated; ++i) {
            if (functions[i])
                call.functions.push_back(functions[i]);
            else
                call.functionsTerminated = true;
        }
        if (!call.textsTerminated || !call.functionsTerminated) {
            jri.fault("RegisterNatives with a list that has no null terminator");
            return;
        }
        if (call.texts.size() != call.functions.size()) {
            jri.fault("RegisterNatives with lists of different lengths");
            return;
        }
        std::vector<JriEnvironment::BoundNative>& bound = jri.natives[call.className];
        bound.clear();
        for (size_t i = 0; i < call.texts.size(); ++i) {
            const std::string& text = call.texts[i];
            size_t open = text.find('(');
            if (open == std::string::npos) {
                jri.fault("RegisterNatives with the text " + text + ", which has no signature");
                continue;
            }
            bound.push_back({text.substr(0, open), text.substr(open), call.functions[i]});
        }
    }

    static void unregisterNatives(JRIEnv* env, jint op, jref clazz) {
        JriEnvironment& jri = owner(env);
        JriCall& call = jri.record("UnregisterNatives", op, UNREGISTER_NATIVES);
        call.object = clazz;
        call.className = jri.classNameOf(clazz);
        if (call.className.empty()) jri.fault("UnregisterNatives on something that is not a class");
        jri.natives.erase(call.className);
    }
};

namespace {

template <typename Function> JRIGenericFunction slotFunction(Function function) {
    return reinterpret_cast<JRIGenericFunction>(function);
}

} // namespace

JriEnvironment::JriEnvironment() : handle{&table, this} {
    for (JRIGenericFunction& slot : table.slot)
        slot = slotFunction(&JriSlots::unexpected);
    table.slot[FIND_CLASS] = slotFunction(&JriSlots::findClass);
    table.slot[THROW_NEW] = slotFunction(&JriSlots::throwNew);
    table.slot[NEW_GLOBAL_REF] = slotFunction(&JriSlots::newGlobalRef);
    table.slot[DISPOSE_GLOBAL_REF] = slotFunction(&JriSlots::disposeGlobalRef);
    table.slot[GET_GLOBAL_REF] = slotFunction(&JriSlots::getGlobalRef);
    table.slot[GET_METHOD_ID] = slotFunction(&JriSlots::getMethodID);
    table.slot[CALL_METHOD] = slotFunction(&JriSlots::callMethod);
    table.slot[CALL_METHOD_INT_SLOT] = slotFunction(&JriSlots::callMethodInt);
    table.slot[GET_FIELD_ID] = slotFunction(&JriSlots::getFieldID);
    table.slot[NEW_STRING_UTF] = slotFunction(&JriSlots::newStringUTF);
    table.slot[GET_STRING_UTF_CHARS] = slotFunction(&JriSlots::getStringUTFChars);
    table.slot[GET_SCALAR_ARRAY_ELEMENTS] = slotFunction(&JriSlots::getScalarArrayElements);
    table.slot[REGISTER_NATIVES] = slotFunction(&JriSlots::registerNatives);
    table.slot[UNREGISTER_NATIVES] = slotFunction(&JriSlots::unregisterNatives);

    classRef(PLUGIN_CLASS);
    classRef(SCRIPTING_CLASS, PLUGIN_CLASS);
    classRef(OBSERVER_CLASS);
    classRef(CLASS_NOT_FOUND);
}

JriEnvironment::~JriEnvironment() = default;

JriEnvironment::JavaObject* JriEnvironment::newObject(JavaObject::Kind kind, const std::string& className) {
    objects.push_back(std::unique_ptr<JavaObject>(new JavaObject()));
    JavaObject* object = objects.back().get();
    object->kind = kind;
    object->className = className;
    return object;
}

JriEnvironment::JavaObject* JriEnvironment::find(jref ref) const {
    for (const std::unique_ptr<JavaObject>& object : objects)
        if (object.get() == ref) return object.get();
    return nullptr;
}

bool JriEnvironment::isInstance(const JavaObject* object, const std::string& className) const {
    for (std::string name = object->className; !name.empty();) {
        if (name == className) return true;
        auto found = classes.find(name);
        name = found != classes.end() ? found->second->superclass : "";
    }
    return false;
}

JriCall& JriEnvironment::record(const char* operation, jint operationNumber, jint expectedNumber) {
    if (operationNumber != expectedNumber)
        fault(format("%s passed operation number %d instead of %d", operation,
                     static_cast<int>(operationNumber), static_cast<int>(expectedNumber)));
    calls.push_back(JriCall());
    JriCall& call = calls.back();
    call.operation = operation;
    call.operationNumber = operationNumber;
    return call;
}

jref JriEnvironment::classRef(const std::string& name, const std::string& superclass) {
    auto found = classes.find(name);
    if (found != classes.end()) return found->second;
    JavaObject* object = newObject(JavaObject::CLASS, name);
    object->superclass = superclass;
    classes[name] = object;
    return object;
}

void JriEnvironment::setMissing(const std::string& name, bool missing) {
    static_cast<JavaObject*>(classRef(name))->missing = missing;
}

std::string JriEnvironment::classNameOf(jref ref) const {
    JavaObject* object = find(ref);
    return object && object->kind == JavaObject::CLASS ? object->className : "";
}

jref JriEnvironment::newObserver(std::function<void(const JriCall&)> onCall) {
    JavaObject* object = newObject(JavaObject::OBSERVER, OBSERVER_CLASS);
    object->onCall = std::move(onCall);
    return object;
}

jref JriEnvironment::newPluginObject(NPP npp) {
    JavaObject* object = newObject(JavaObject::PLUGIN, SCRIPTING_CLASS);
    object->npp = npp;
    return object;
}

jref JriEnvironment::newPageObject(const std::map<std::string, jref>& members) {
    classRef("netscape/javascript/JSObject");
    JavaObject* object = newObject(JavaObject::PAGE, "netscape/javascript/JSObject");
    object->members = members;
    return object;
}

void JriEnvironment::setWindow(jref pluginObject, jref window) {
    JavaObject* object = find(pluginObject);
    if (object && object->kind == JavaObject::PLUGIN) object->window = window;
}

jref JriEnvironment::newString(const std::string& text) {
    JavaObject* object = newObject(JavaObject::STRING, "java/lang/String");
    object->text = text;
    return object;
}

jref JriEnvironment::newIntArray(const std::vector<int32>& values) {
    JavaObject* object = newObject(JavaObject::INT_ARRAY, "[I");
    object->ints = values;
    return object;
}

jref JriEnvironment::newFloatArray(const std::vector<float>& values) {
    JavaObject* object = newObject(JavaObject::FLOAT_ARRAY, "[F");
    object->floats = values;
    return object;
}

std::string JriEnvironment::stringText(jref string) const {
    JavaObject* object = find(string);
    return object && object->kind == JavaObject::STRING ? object->text : "";
}

std::vector<int32> JriEnvironment::intArray(jref array) const {
    JavaObject* object = find(array);
    return object && object->kind == JavaObject::INT_ARRAY ? object->ints : std::vector<int32>();
}

std::vector<float> JriEnvironment::floatArray(jref array) const {
    JavaObject* object = find(array);
    return object && object->kind == JavaObject::FLOAT_ARRAY ? object->floats : std::vector<float>();
}

jref JriEnvironment::referentOf(JRIGlobalRef ref) const {
    auto found = globalRefs.find(ref);
    return found != globalRefs.end() ? found->second : nullptr;
}

std::vector<JriCall> JriEnvironment::callsTo(const std::string& operation) const {
    std::vector<JriCall> found;
    for (const JriCall& call : calls)
        if (call.operation == operation) found.push_back(call);
    return found;
}

std::vector<std::string> JriEnvironment::callNames() const {
    std::vector<std::string> names;
    for (const JriCall& call : calls)
        names.push_back(call.operation);
    return names;
}

JavaValue JriEnvironment::callNative(jref object, const std::string& method,
                                     const std::vector<JavaValue>& arguments) {
    JavaValue result;
    JavaObject* target = find(object);
    if (!target || target->kind == JavaObject::CLASS) {
        fault("native " + method + " called on something that is not a script object");
        return result;
    }
    const BoundNative* native = nullptr;
    for (std::string name = target->className; !name.empty() && !native;) {
        auto bound = natives.find(name);
        if (bound != natives.end())
            for (const BoundNative& candidate : bound->second)
                if (candidate.name == method) native = &candidate;
        auto found = classes.find(name);
        name = found != classes.end() ? found->second->superclass : "";
    }
    if (!native) {
        fault("native " + method + " is not bound for " + target->className);
        return result;
    }
    std::string types = parameterTypes(native->signature);
    std::string given;
    for (const JavaValue& argument : arguments)
        given += argument.type;
    if (given != types || types.size() > static_cast<size_t>(NATIVE_ARGUMENT_LIMIT)) {
        fault("native " + method + native->signature + " called with arguments of types " + given);
        return result;
    }
    std::vector<JRISlot> slots;
    for (const JavaValue& argument : arguments)
        slots.push_back(slotOf(argument));

    result.type = resultType(native->signature);
    if (result.type == 'V') {
        invokeNative<void>(native->function, env(), object, slots.data(), types.c_str());
    } else if (result.type == 'F') {
        result.floatValue = invokeNative<float>(native->function, env(), object, slots.data(), types.c_str());
    } else {
        JRISlot raw = invokeNative<JRISlot>(native->function, env(), object, slots.data(), types.c_str());
        if (result.type == 'S')
            result.intValue = static_cast<int16_t>(raw & 0xFFFF);
        else if (result.type == 'Z')
            result.intValue = (raw & 0xFF) != 0;
        else if (result.type == 'L' || result.type == '[')
            result.object = reinterpret_cast<jref>(raw);
        else
            result.intValue = static_cast<int32>(raw);
    }
    return result;
}

JriEnvironment::StubCall JriEnvironment::callStub(StubFunction stub, jref object,
                                                  const std::vector<JavaValue>& arguments) {
    StubCall call;
    call.slots.push_back(reinterpret_cast<JRISlot>(object));
    for (const JavaValue& argument : arguments)
        call.slots.push_back(slotOf(argument));
    JRISlot* answered = stub(call.slots.data(), env());
    call.answeredSlot = static_cast<long>(reinterpret_cast<intptr_t>(answered) -
                                          reinterpret_cast<intptr_t>(call.slots.data())) /
                        static_cast<long>(sizeof(JRISlot));
    return call;
}
