// The Java class glue against the JRI double: what each use_, unuse_,
// register_ and unregister_ asks of the environment and in which order, what
// the ID caches hold afterwards, and how the class request and shutdown of
// the entry points drive the glue.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "BrowserHost.h"
#include "Embed.h"
#include "JriEnvironment.h"
#include "plugin/callbacks.h"
#include "scripting/ClassGlue.h"
#include "scripting/Natives.h"

using ::testing::ElementsAreArray;

namespace {

const char* const PLUGIN = "netscape/plugin/Plugin";
const char* const SCRIPTING = "brindlemar/tavolin/TavolinPlugin";
const char* const OBSERVER = "brindlemar/tavolin/TavolinObserver";
const char* const CLASS_NOT_FOUND = "java/lang/ClassNotFoundException";

struct Native {
    const char* text;
    void* function;
};

#define NATIVE(text, method)                                                                                 \
    { text, reinterpret_cast<void*>(&native_brindlemar_tavolin_TavolinPlugin_##method) }

// The scripting class's natives as the browser must receive them, in order.
const Native scriptingNatives[] = {
    NATIVE("GetVersion([I[I[I)V", GetVersion),
    NATIVE("SetCounter(SI)V", SetCounter),
    NATIVE("EnableGetMovementValues(Z)V", EnableGetMovementValues),
    NATIVE("Advise(Lbrindlemar/tavolin/TavolinObserver;)V", Advise),
    NATIVE("EnableOnActivateEntity(S)V", EnableOnActivateEntity),
    NATIVE("GetLongProperty(Ljava/lang/String;Ljava/lang/String;)I", GetLongProperty),
    NATIVE("GetFloatProperty(Ljava/lang/String;Ljava/lang/String;)F", GetFloatProperty),
    NATIVE("SetEntityShowState(IZ)V", SetEntityShowState),
    NATIVE("SetViewpoint(S)V", SetViewpoint),
    NATIVE("GetWorld()Ljava/lang/String;", GetWorld),
    NATIVE("SetTrigger(Ljava/lang/String;S)V", SetTrigger),
    NATIVE("ModMarker(SS)V", ModMarker),
    NATIVE("GetMarker(S)S", GetMarker),
    NATIVE("SetEntityName(ILjava/lang/String;)V", SetEntityName),
    NATIVE("SetStringProperty(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;)V", SetStringProperty),
    NATIVE("SetBoolProperty(Ljava/lang/String;Ljava/lang/String;Z)V", SetBoolProperty),
    NATIVE("SetMovementValues(SSSSSS)V", SetMovementValues),
    NATIVE("CreateEntity(Ljava/lang/String;)I", CreateEntity),
    NATIVE("EnableOnViewpointMove(Z)V", EnableOnViewpointMove),
    NATIVE("SetViewpointPosition(IIIFFF)V", SetViewpointPosition),
    NATIVE("SetWorld(Ljava/lang/String;)V", SetWorld),
    NATIVE("SetMarker(SS)V", SetMarker),
    NATIVE("ModCounter(SI)V", ModCounter),
    NATIVE("GetCounter(S)I", GetCounter),
    NATIVE("EnableMouse(Z)V", EnableMouse),
    NATIVE("SetEntityPosition(IIIIFFF)V", SetEntityPosition),
    NATIVE("DeleteEntity(I)V", DeleteEntity),
    NATIVE("GetTrigger(Ljava/lang/String;)S", GetTrigger),
    NATIVE("GetEntityShowState(I)Z", GetEntityShowState),
    NATIVE("SetLongProperty(Ljava/lang/String;Ljava/lang/String;I)V", SetLongProperty),
    NATIVE("SetFloatProperty(Ljava/lang/String;Ljava/lang/String;F)V", SetFloatProperty),
    NATIVE("GetStringProperty(Ljava/lang/String;Ljava/lang/String;)Ljava/lang/String;", GetStringProperty),
    NATIVE("GetBoolProperty(Ljava/lang/String;Ljava/lang/String;)Z", GetBoolProperty),
    NATIVE("DoEntityGesture(II)V", DoEntityGesture),
    NATIVE("GetEntityPosition(I[I[I[I[F[F[F)V", GetEntityPosition),
};

#undef NATIVE

// One class's glue and what binding it must look up, as
// "GetFieldID name signature" or "GetMethodID name signature".
struct GlueClass {
    const char* name;
    jref (*use)(JRIEnv*);
    void (*unuse)(JRIEnv*);
    jref (*registerNatives)(JRIEnv*); // null for the browser's class
    void (*unregisterNatives)(JRIEnv*);
    int32 (*cachedID)(int);
    std::vector<std::string> lookups;
    std::vector<Native> natives;
};

// The scripting class looks up its natives' methods in registration order,
// with its constructor between the 20th and the 21st.
std::vector<std::string> scriptingLookups() {
    std::vector<std::string> lookups;
    for (const Native& native : scriptingNatives) {
        std::string text = native.text;
        size_t split = text.find('(');
        lookups.push_back("GetMethodID " + text.substr(0, split) + " " + text.substr(split));
        if (lookups.size() == 20) lookups.push_back("GetMethodID <init> ()V");
    }
    return lookups;
}

const std::vector<GlueClass>& glueClasses() {
    static const std::vector<GlueClass> classes = {
        {PLUGIN,
         use_netscape_plugin_Plugin,
         unuse_netscape_plugin_Plugin,
         nullptr,
         nullptr,
         pluginMemberID,
         {
             "GetFieldID peer I",
             "GetFieldID window Lnetscape/javascript/JSObject;",
             "GetMethodID getPeer ()I",
             "GetMethodID init ()V",
             "GetMethodID destroy ()V",
             "GetMethodID isActive ()Z",
             "GetMethodID getWindow ()Lnetscape/javascript/JSObject;",
             "GetMethodID <init> ()V",
         },
         {}},
        {SCRIPTING, use_brindlemar_tavolin_TavolinPlugin, unuse_brindlemar_tavolin_TavolinPlugin,
         register_brindlemar_tavolin_TavolinPlugin, unregister_brindlemar_tavolin_TavolinPlugin,
         tavolinPluginMethodID, scriptingLookups(),
         std::vector<Native>(std::begin(scriptingNatives), std::end(scriptingNatives))},
        {OBSERVER,
         use_brindlemar_tavolin_TavolinObserver,
         unuse_brindlemar_tavolin_TavolinObserver,
         register_brindlemar_tavolin_TavolinObserver,
         unregister_brindlemar_tavolin_TavolinObserver,
         observerMethodID,
         {
             "GetMethodID OnActivateEntity (II)V",
             "GetMethodID OnCreateEntityComplete (II)V",
             "GetMethodID OnKCLEvent (II)V",
             "GetMethodID OnAfterLastFrame ()V",
             "GetMethodID OnMouseLeave ()V",
             "GetMethodID OnBeforeFirstFrame ()V",
             "GetMethodID OnMouseEnter ()V",
             "GetMethodID OnGetMovementValues ()V",
             "GetMethodID OnViewpointMove (IIIFFF)V",
         },
         {}},
    };
    return classes;
}

const GlueClass& glueClass(const std::string& name) {
    for (const GlueClass& c : glueClasses())
        if (c.name == name) return c;
    return glueClasses().front();
}

// A call as one line: the operation, the class it concerns, then the member
// or the message. Lookups leave out the class (they are checked to name the
// class being bound separately).
std::string describe(const JriEnvironment& jri, const JriCall& call) {
    if (call.operation == "GetFieldID" || call.operation == "GetMethodID")
        return call.operation + " " + call.name + " " + call.signature;
    if (call.operation == "NewGlobalRef" || call.operation == "GetGlobalRef" ||
        call.operation == "DisposeGlobalRef")
        return call.operation + " " + jri.classNameOf(call.object);
    if (call.operation == "ThrowNew") return call.operation + " " + call.className + " \"" + call.text + "\"";
    return call.operation + " " + call.className;
}

std::vector<std::string> describeCalls(const JriEnvironment& jri, size_t first = 0) {
    std::vector<std::string> lines;
    for (size_t i = first; i < jri.calls.size(); ++i)
        lines.push_back(describe(jri, jri.calls[i]));
    return lines;
}

// What binding an unbound class asks for: the class, its members in order, a
// global reference.
std::vector<std::string> bindingCalls(const GlueClass& c) {
    std::vector<std::string> lines = {std::string("FindClass ") + c.name};
    lines.insert(lines.end(), c.lookups.begin(), c.lookups.end());
    lines.push_back(std::string("NewGlobalRef ") + c.name);
    return lines;
}

std::vector<std::string> classNotFoundCalls(const std::string& name) {
    return {"FindClass " + name, std::string("FindClass ") + CLASS_NOT_FOUND,
            std::string("ThrowNew ") + CLASS_NOT_FOUND + " \"" + name + "\""};
}

std::string faultsOf(const JriEnvironment& jri) {
    std::string text;
    for (const std::string& fault : jri.faults)
        text += "\n  " + fault;
    return text;
}

// Each cache entry holds what its lookup answered; the lookups, from call
// index first on, concern the class being bound.
void expectCachedAnswers(const JriEnvironment& jri, const GlueClass& c, size_t first) {
    ASSERT_GE(jri.calls.size(), first + c.lookups.size());
    for (size_t i = 0; i < c.lookups.size(); ++i) {
        const JriCall& lookup = jri.calls[first + i];
        EXPECT_EQ(c.name, lookup.className) << c.lookups[i] << " looked up in another class";
        EXPECT_EQ(lookup.id, c.cachedID(static_cast<int>(i))) << "cache entry " << i << ", " << c.lookups[i];
    }
}

void expectUnbound(const GlueClass& c) {
    for (size_t i = 0; i < c.lookups.size(); ++i)
        EXPECT_EQ(-1, c.cachedID(static_cast<int>(i))) << "cache entry " << i << ", " << c.lookups[i];
}

// Leaves every class unbound when a case ends, also after a failed assertion.
class UnbindAll {
  public:
    explicit UnbindAll(JriEnvironment& jri) : jri(jri) {}
    ~UnbindAll() {
        for (const GlueClass& c : glueClasses())
            c.unuse(jri.env());
    }

  private:
    JriEnvironment& jri;
};

} // namespace

TEST(ClassGlue, UseLooksUpEveryMemberInOrderAndUnuseForgetsThem) {
    for (const GlueClass& c : glueClasses()) {
        SCOPED_TRACE(c.name);
        JriEnvironment jri;
        UnbindAll unbind(jri);
        expectUnbound(c);
        for (const char* round : {"first binding", "binding again after unuse_"}) {
            SCOPED_TRACE(round);
            jri.forgetCalls();
            EXPECT_EQ(jri.classRef(c.name), c.use(jri.env())) << "use_ answers the class FindClass gave";
            EXPECT_THAT(describeCalls(jri), ElementsAreArray(bindingCalls(c)));
            expectCachedAnswers(jri, c, 1);
            ASSERT_EQ(1, jri.liveGlobalRefs());
            JRIGlobalRef slot = jri.callsTo("NewGlobalRef").at(0).globalRef;

            jri.forgetCalls();
            c.unuse(jri.env());
            EXPECT_EQ(std::vector<std::string>{std::string("DisposeGlobalRef ") + c.name},
                      describeCalls(jri));
            ASSERT_EQ(1u, jri.calls.size());
            EXPECT_EQ(slot, jri.calls[0].globalRef) << "unuse_ releases the reference use_ kept";
            EXPECT_EQ(0, jri.liveGlobalRefs());
            expectUnbound(c);
        }
        EXPECT_TRUE(jri.faults.empty()) << faultsOf(jri);
    }
}

TEST(ClassGlue, SecondUseAnswersThroughTheGlobalReference) {
    for (const GlueClass& c : glueClasses()) {
        SCOPED_TRACE(c.name);
        JriEnvironment jri;
        UnbindAll unbind(jri);
        jref found = c.use(jri.env());
        ASSERT_NE(nullptr, found);
        JRIGlobalRef slot = jri.callsTo("NewGlobalRef").at(0).globalRef;
        std::vector<int32> ids;
        for (size_t i = 0; i < c.lookups.size(); ++i)
            ids.push_back(c.cachedID(static_cast<int>(i)));

        jri.forgetCalls();
        EXPECT_EQ(found, c.use(jri.env()));
        EXPECT_EQ(std::vector<std::string>{std::string("GetGlobalRef ") + c.name}, describeCalls(jri))
            << "a bound class looks nothing up again";
        ASSERT_EQ(1u, jri.calls.size());
        EXPECT_EQ(slot, jri.calls[0].globalRef);
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(ids[i], c.cachedID(static_cast<int>(i))) << "cache entry " << i << ", " << c.lookups[i];
        EXPECT_EQ(1, jri.liveGlobalRefs()) << "no second global reference";
        EXPECT_TRUE(jri.faults.empty()) << faultsOf(jri);
    }
}

TEST(ClassGlue, UnuseOfAnUnboundClassMakesNoCall) {
    for (const GlueClass& c : glueClasses()) {
        SCOPED_TRACE(c.name);
        JriEnvironment jri;
        c.unuse(jri.env());
        EXPECT_EQ(std::vector<std::string>{}, describeCalls(jri)) << "never bound";
        c.use(jri.env());
        c.unuse(jri.env());
        jri.forgetCalls();
        c.unuse(jri.env());
        EXPECT_EQ(std::vector<std::string>{}, describeCalls(jri)) << "already unbound";
        EXPECT_TRUE(jri.faults.empty()) << faultsOf(jri);
    }
}

TEST(ClassGlue, MissingClassRaisesClassNotFoundAndStaysUnbound) {
    for (const GlueClass& c : glueClasses()) {
        struct Entry {
            const char* name;
            jref (*glue)(JRIEnv*);
        };
        for (const Entry& entry : {Entry{"use_", c.use}, Entry{"register_", c.registerNatives}}) {
            if (!entry.glue) continue;
            SCOPED_TRACE(std::string(entry.name) + " of " + c.name);
            JriEnvironment jri;
            UnbindAll unbind(jri);
            jri.setMissing(c.name);
            EXPECT_EQ(nullptr, entry.glue(jri.env()));
            EXPECT_EQ(classNotFoundCalls(c.name), describeCalls(jri));
            EXPECT_EQ(0, jri.liveGlobalRefs());
            expectUnbound(c);

            // Still unbound: once the class is there, use_ binds it from the start.
            jri.setMissing(c.name, false);
            jri.forgetCalls();
            EXPECT_EQ(jri.classRef(c.name), c.use(jri.env()));
            EXPECT_THAT(describeCalls(jri), ElementsAreArray(bindingCalls(c)));
            EXPECT_TRUE(jri.faults.empty()) << faultsOf(jri);
        }
    }
}

TEST(ClassGlue, RegisterPassesTheNativesThenBindsTheClass) {
    for (const GlueClass& c : glueClasses()) {
        if (!c.registerNatives) continue;
        SCOPED_TRACE(c.name);
        JriEnvironment jri;
        UnbindAll unbind(jri);
        jref found = jri.classRef(c.name);
        EXPECT_EQ(found, c.registerNatives(jri.env()));
        ASSERT_GE(jri.calls.size(), 2u);
        EXPECT_EQ(std::string("FindClass ") + c.name, describe(jri, jri.calls[0]));
        const JriCall& registration = jri.calls[1];
        EXPECT_EQ("RegisterNatives", registration.operation);
        EXPECT_EQ(found, registration.object);
        EXPECT_TRUE(registration.textsTerminated) << "the text list ends with a null entry";
        EXPECT_TRUE(registration.functionsTerminated) << "the function list ends with a null entry";
        std::vector<std::string> texts;
        std::vector<void*> functions;
        for (const Native& native : c.natives) {
            texts.push_back(native.text);
            functions.push_back(native.function);
        }
        EXPECT_THAT(registration.texts, ElementsAreArray(texts));
        ASSERT_EQ(functions.size(), registration.functions.size());
        for (size_t i = 0; i < functions.size(); ++i)
            EXPECT_EQ(functions[i], registration.functions[i]) << "function " << i << " for " << texts[i];
        EXPECT_THAT(describeCalls(jri, 2), ElementsAreArray(bindingCalls(c)))
            << "then the class is bound as use_ binds it";
        expectCachedAnswers(jri, c, 3);

        jri.forgetCalls();
        c.unregisterNatives(jri.env());
        EXPECT_EQ((std::vector<std::string>{std::string("FindClass ") + c.name,
                                            std::string("UnregisterNatives ") + c.name,
                                            std::string("DisposeGlobalRef ") + c.name}),
                  describeCalls(jri));
        EXPECT_EQ(0, jri.liveGlobalRefs());
        expectUnbound(c);

        // A class that has gone missing has no natives to unbind, but its
        // cache is forgotten all the same.
        c.registerNatives(jri.env());
        jri.setMissing(c.name);
        jri.forgetCalls();
        c.unregisterNatives(jri.env());
        EXPECT_EQ((std::vector<std::string>{std::string("FindClass ") + c.name,
                                            std::string("DisposeGlobalRef ") + c.name}),
                  describeCalls(jri));
        expectUnbound(c);
        EXPECT_TRUE(jri.faults.empty()) << faultsOf(jri);
    }
}

TEST(ClassGlue, RegistrationOfTheScriptingClassHoldsAllItsNatives) {
    JriEnvironment jri;
    UnbindAll unbind(jri);
    register_brindlemar_tavolin_TavolinPlugin(jri.env());
    std::vector<JriCall> registrations = jri.callsTo("RegisterNatives");
    ASSERT_EQ(1u, registrations.size());
    const JriCall& registration = registrations[0];
    ASSERT_EQ(35u, registration.texts.size());
    EXPECT_EQ(35u, registration.functions.size());
    EXPECT_EQ("GetVersion([I[I[I)V", registration.texts.front());
    EXPECT_EQ("GetEntityPosition(I[I[I[I[F[F[F)V", registration.texts.back());
    std::vector<void*> distinct = registration.functions;
    std::sort(distinct.begin(), distinct.end());
    EXPECT_EQ(distinct.end(), std::adjacent_find(distinct.begin(), distinct.end()))
        << "each native is registered with a function of its own";
}

TEST(ClassGlue, CachedIDsReachTheScriptObjects) {
    JriEnvironment jri;
    UnbindAll unbind(jri);
    JRIEnv* env = jri.env();
    use_netscape_plugin_Plugin(env);
    use_brindlemar_tavolin_TavolinObserver(env);

    // The browser's class leads from a script object to its embed.
    _NPP npp = {};
    jref pluginObject = jri.newPluginObject(&npp);
    EXPECT_EQ(static_cast<int32>(reinterpret_cast<intptr_t>(&npp)),
              jriCallMethodInt(env, pluginObject, pluginMemberID(PLUGIN_GET_PEER)));

    // Each named observer entry calls the method of that name.
    std::vector<JriCall> heard;
    jref observer = jri.newObserver([&](const JriCall& call) { heard.push_back(call); });
    struct EventCase {
        ObserverMethod method;
        const char* name;
        std::function<void(JRIMethodID)> raise;
        std::vector<double> arguments;
    };
    const EventCase cases[] = {
        {OBSERVER_ON_ACTIVATE_ENTITY,
         "OnActivateEntity",
         [&](JRIMethodID id) { jriCallMethod(env, observer, id, 9, 5); },
         {9, 5}},
        {OBSERVER_ON_CREATE_ENTITY_COMPLETE,
         "OnCreateEntityComplete",
         [&](JRIMethodID id) { jriCallMethod(env, observer, id, 9, 5); },
         {9, 5}},
        {OBSERVER_ON_KCL_EVENT,
         "OnKCLEvent",
         [&](JRIMethodID id) { jriCallMethod(env, observer, id, 5, -9); },
         {5, -9}},
        {OBSERVER_ON_AFTER_LAST_FRAME,
         "OnAfterLastFrame",
         [&](JRIMethodID id) { jriCallMethod(env, observer, id); },
         {}},
        {OBSERVER_ON_MOUSE_LEAVE,
         "OnMouseLeave",
         [&](JRIMethodID id) { jriCallMethod(env, observer, id); },
         {}},
        {OBSERVER_ON_BEFORE_FIRST_FRAME,
         "OnBeforeFirstFrame",
         [&](JRIMethodID id) { jriCallMethod(env, observer, id); },
         {}},
        {OBSERVER_ON_MOUSE_ENTER,
         "OnMouseEnter",
         [&](JRIMethodID id) { jriCallMethod(env, observer, id); },
         {}},
        {OBSERVER_ON_GET_MOVEMENT_VALUES,
         "OnGetMovementValues",
         [&](JRIMethodID id) { jriCallMethod(env, observer, id); },
         {}},
        {OBSERVER_ON_VIEWPOINT_MOVE,
         "OnViewpointMove",
         [&](JRIMethodID id) { jriCallMethod(env, observer, id, 1, 2, 3, 0.5f, 1.5f, 2.5f); },
         {1, 2, 3, 0.5, 1.5, 2.5}},
    };
    for (const EventCase& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        c.raise(observerMethodID(c.method));
        ASSERT_EQ(1u, heard.size()) << "the observer hears one call";
        EXPECT_EQ(c.name, heard[0].name);
        std::vector<double> arguments;
        for (const JavaValue& value : heard[0].arguments)
            arguments.push_back(value.type == 'F' ? value.floatValue : static_cast<double>(value.intValue));
        EXPECT_EQ(c.arguments, arguments);
    }
    EXPECT_TRUE(jri.faults.empty()) << faultsOf(jri);
}

// The string and array operations that the natives rely on, through the
// plug-in's declarations: each reaches its own slot with its own number.
TEST(JriCalls, StringsAndArraysReachTheirOperations) {
    JriEnvironment jri;
    JRIEnv* env = jri.env();
    jref made = jriNewStringUTF(env, "world.kvw and more", 9);
    EXPECT_EQ("world.kvw", jri.stringText(made)) << "NewStringUTF takes the byte count given";
    EXPECT_STREQ("world.kvw", jriGetStringUTFChars(env, made));

    jref ints = jri.newIntArray({0, 7});
    jref floats = jri.newFloatArray({0.0f, 7.0f});
    static_cast<jint*>(jriGetScalarArrayElements(env, ints))[0] = 5110;
    static_cast<float*>(jriGetScalarArrayElements(env, floats))[0] = 2.5f;
    EXPECT_EQ((std::vector<int32>{5110, 7}), jri.intArray(ints))
        << "stores through the address reach the array";
    EXPECT_EQ((std::vector<float>{2.5f, 7.0f}), jri.floatArray(floats));

    EXPECT_EQ((std::vector<std::string>{"NewStringUTF", "GetStringUTFChars", "GetScalarArrayElements",
                                        "GetScalarArrayElements"}),
              jri.callNames());
    EXPECT_TRUE(jri.faults.empty()) << faultsOf(jri);
}

TEST(ClassRequest, BindsTheClassesInOrderAndShutdownUnbindsInReverse) {
    struct RequestCase {
        const char* name;
        const char* missing;
        std::vector<const char*> bound; // in binding order
    };
    const RequestCase cases[] = {
        {"all classes present", nullptr, {PLUGIN, OBSERVER, SCRIPTING}},
        {"observer interface missing", OBSERVER, {PLUGIN, SCRIPTING}},
        {"scripting class missing", SCRIPTING, {PLUGIN, OBSERVER}},
        {"browser's class missing", PLUGIN, {OBSERVER, SCRIPTING}},
    };
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        JriEnvironment jri;
        UnbindAll unbind(jri);
        if (c.missing) jri.setMissing(c.missing);
        bool scripting = std::find(c.bound.begin(), c.bound.end(), std::string(SCRIPTING)) != c.bound.end();
        {
            ModuleWithJava module(jri, 11);
            EXPECT_EQ(NPERR_NO_ERROR, module.initResult);

            std::vector<std::string> expected;
            for (const char* name : {PLUGIN, OBSERVER, SCRIPTING}) {
                if (c.missing && std::string(name) == c.missing) {
                    for (const std::string& line : classNotFoundCalls(name))
                        expected.push_back(line);
                } else {
                    for (const std::string& line : bindingCalls(glueClass(name)))
                        expected.push_back(line);
                }
            }
            if (scripting) expected.push_back(std::string("NewGlobalRef ") + SCRIPTING);
            EXPECT_THAT(describeCalls(jri), ElementsAreArray(expected));

            if (scripting) {
                EXPECT_EQ(jri.classRef(SCRIPTING), jri.referentOf(module.table.javaClass))
                    << "javaClass is a global reference to the scripting class";
            } else {
                EXPECT_EQ(nullptr, module.table.javaClass);
            }
            for (const GlueClass& g : glueClasses()) {
                bool bound = std::find(c.bound.begin(), c.bound.end(), std::string(g.name)) != c.bound.end();
                EXPECT_EQ(bound, g.cachedID(0) != -1) << g.name << (bound ? " not bound" : " bound");
            }
            jri.forgetCalls();
        }
        std::vector<std::string> released;
        for (auto name = c.bound.rbegin(); name != c.bound.rend(); ++name)
            released.push_back(std::string("DisposeGlobalRef ") + *name);
        EXPECT_EQ(released, describeCalls(jri)) << "shutdown unbinds in the reverse order";
        EXPECT_EQ(scripting ? 1 : 0, jri.liveGlobalRefs())
            << "only javaClass's reference is left to the browser";
        for (const GlueClass& g : glueClasses())
            expectUnbound(g);
        EXPECT_TRUE(jri.faults.empty()) << faultsOf(jri);
    }
}

TEST(ClassRequest, OlderBrowserNeverBinds) {
    JriEnvironment jri;
    {
        ModuleWithJava module(jri, 8);
        EXPECT_EQ(NPERR_NO_ERROR, module.initResult);
        EXPECT_EQ(std::vector<std::string>{}, describeCalls(jri)) << "minor version 8 asks for no class";
        module.host.forgetCalls();
        NP_Shutdown();
        EXPECT_EQ(std::vector<std::string>{"getJavaEnv"}, module.host.callNames())
            << "shutdown still asks for the environment";
    }
    EXPECT_EQ(std::vector<std::string>{}, describeCalls(jri)) << "and has nothing to unbind";
    for (const GlueClass& g : glueClasses())
        expectUnbound(g);
}

TEST(ClassRequest, ABrowserWithoutJavaBindsNothingAndStillScripts) {
    // A browser of today: it speaks 0.27 and answers getJavaEnv with null.
    BrowserHost host(0x001B);
    NPPluginFuncs table = {};
    table.size = sizeof table;
    ASSERT_EQ(NPERR_NO_ERROR, NP_GetEntryPoints(&table));
    EXPECT_EQ(NPERR_NO_ERROR, NP_Initialize(&host.funcs));
    EXPECT_EQ(nullptr, table.javaClass) << "no Java environment, no scripting class";
    for (const GlueClass& g : glueClasses())
        expectUnbound(g);
    ASSERT_NE(nullptr, table.getvalue) << "scripts reach the embed through its object instead";
    {
        _NPP npp = {};
        ASSERT_EQ(NPERR_NO_ERROR, table.newp(nullptr, &npp, NP_EMBED, 0, nullptr, nullptr, nullptr));
        NPObject* object = nullptr;
        EXPECT_EQ(NPERR_NO_ERROR, table.getvalue(&npp, NPPVpluginScriptableNPObject, &object));
        ScriptValue result;
        EXPECT_TRUE(host.script.invoke(object, "GetCounter", {scriptInt(1)}, result));
        EXPECT_EQ(0, result.intValue) << "no viewer yet";
        EXPECT_EQ(NPERR_NO_ERROR, table.destroy(&npp, nullptr));
        host.script.release(object);
    }
    host.forgetCalls();
    EXPECT_EQ(NPERR_NO_ERROR, NP_Shutdown());
    EXPECT_EQ(std::vector<std::string>{"getJavaEnv"}, host.callNames()) << "and nothing to unbind";
    for (const GlueClass& g : glueClasses())
        expectUnbound(g);
    EXPECT_TRUE(host.script.faults.empty()) << host.script.faults.front();
}
