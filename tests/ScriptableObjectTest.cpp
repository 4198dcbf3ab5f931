// The embed's scriptable object as a page script meets it: what NPP_GetValue
// hands out, the method names it answers, how script values become the
// numbers, texts and objects of the shared methods, the exceptions for calls
// that do not fit, and its lifetime beside the embed's, including a page that
// drops it or destroys the embed from inside an event, and hostile values.
#include <cmath>
#include <limits>

#include "ReusingHeap.h"
#include "ScriptingFixture.h"
#include "plugin/version.h"
#include "viewer/Records.h"

namespace {

class ScriptableObject : public ScriptingMethods {
  protected:
    // Invokes with the page's values as they are; forgets what was seen.
    bool invokeWith(const char* method, const std::vector<ScriptValue>& values, ScriptValue& result) {
        seen.clear();
        return script.invoke(object, method, values, result);
    }
    NPError getValue(NPP npp, NPPVariable variable, void* value) {
        return module.table.getvalue(npp, variable, value);
    }
};

const double NaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST_F(ScriptableObject, GetValueAnswersTheTextsAndOneObject) {
    const char* text = nullptr;
    EXPECT_EQ(NPERR_NO_ERROR, getValue(&embed->npp, NPPVpluginNameString, &text));
    EXPECT_STREQ(TAVOLIN_PRODUCT_NAME, text);
    EXPECT_EQ(NPERR_NO_ERROR, getValue(&embed->npp, NPPVpluginDescriptionString, &text));
    EXPECT_STREQ(TAVOLIN_FILE_DESCRIPTION, text);

    // Each answer is the same object with one more reference, the caller's.
    EXPECT_EQ(2u, script.referenceCount(object)) << "the plug-in's own and the page's";
    NPObject* again = nullptr;
    EXPECT_EQ(NPERR_NO_ERROR, getValue(&embed->npp, NPPVpluginScriptableNPObject, &again));
    EXPECT_EQ(object, again);
    EXPECT_EQ(3u, script.referenceCount(object));
    script.release(again);
    EXPECT_TRUE(script.callsTo("createobject").empty()) << "made once, at the first request";

    struct Refused {
        const char* name;
        NPP npp;
        NPPVariable variable;
        bool withValue;
    };
    const Refused refused[] = {
        {"null NPP", nullptr, NPPVpluginScriptableNPObject, true},
        {"null value", &embed->npp, NPPVpluginScriptableNPObject, false},
        {"null NPP for the name", nullptr, NPPVpluginNameString, true},
        {"an unknown variable", &embed->npp, 3, true},
        {"the Java class variable", &embed->npp, 16, true},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.name);
        void* value = reinterpret_cast<void*>(0x5A5A5A5A);
        EXPECT_EQ(NPERR_INVALID_PARAM, getValue(c.npp, c.variable, c.withValue ? &value : nullptr));
        EXPECT_EQ(reinterpret_cast<void*>(0x5A5A5A5A), value) << "nothing written";
    }
    EXPECT_EQ(NPERR_GENERIC_ERROR, module.table.setvalue(&embed->npp, 15, &text));
    expectNoFaults();
}

TEST_F(ScriptableObject, AnswersExactlyTheMethodsOfTheJavaClass) {
    ASSERT_EQ(35u, registered.size());
    for (const std::string& name : registered)
        EXPECT_TRUE(script.hasMethod(object, name)) << name;
    for (const char* other :
         {"getCounter", "GETCOUNTER", "GetCounter ", "GetCounte", "", "toString", "<init>"})
        EXPECT_FALSE(script.hasMethod(object, other)) << "\"" << other << "\"";
    NPIdentifier index = script.identifier(0);
    EXPECT_FALSE(object->_class->hasMethod(object, index)) << "an int identifier";
    EXPECT_FALSE(object->_class->hasProperty(object, script.identifier("GetCounter")));
    NPVariant value;
    EXPECT_FALSE(object->_class->getProperty(object, script.identifier("GetCounter"), &value));
    EXPECT_FALSE(object->_class->setProperty(object, script.identifier("x"), &value));
    EXPECT_FALSE(object->_class->removeProperty(object, script.identifier("x")));
    EXPECT_FALSE(object->_class->invokeDefault(object, nullptr, 0, &value));
    EXPECT_FALSE(object->_class->construct(object, nullptr, 0, &value));
    EXPECT_EQ(3u, object->_class->structVersion);

    std::vector<std::string> listed = script.enumerate(object);
    EXPECT_EQ(registered, std::set<std::string>(listed.begin(), listed.end()));
    EXPECT_EQ(35u, listed.size());
    EXPECT_EQ("GetVersion", listed.front()) << "in registration order";
    EXPECT_EQ("GetEntityPosition", listed.back());
    EXPECT_TRUE(host.allocations.empty()) << "the names the plug-in read were all freed";
    expectNoFaults();
}

TEST_F(ScriptableObject, NumbersBecomeWhatTheJavaNativeReceives) {
    struct ConversionCase {
        const char* name;
        const char* method;
        std::vector<ScriptValue> args;
        UINT message;
        uint32_t wParam, lParam;
    };
    const float tenth = 0.1f;
    uint32_t tenthBits;
    memcpy(&tenthBits, &tenth, sizeof tenthBits);
    const ConversionCase cases[] = {
        {"doubles truncated toward zero",
         "SetCounter",
         {scriptDouble(2.9), scriptDouble(-3.9)},
         VWM_SET_COUNTER,
         2,
         0xFFFFFFFD},
        {"a short keeps its low 16 bits",
         "SetCounter",
         {scriptInt(0x12345), scriptInt(7)},
         VWM_SET_COUNTER,
         0x2345,
         7},
        {"a short whose low 16 bits are negative",
         "SetMarker",
         {scriptDouble(65535), scriptInt(-1)},
         VWM_SET_MARKER,
         0xFFFFFFFF,
         0xFFFFFFFF},
        {"clamped to the int32 range",
         "DoEntityGesture",
         {scriptDouble(1e12), scriptDouble(-1e12)},
         VWM_DO_ENTITY_GESTURE,
         0x7FFFFFFF,
         0x80000000},
        {"NaN is 0", "DoEntityGesture", {scriptDouble(NaN), scriptDouble(-0.5)}, VWM_DO_ENTITY_GESTURE, 0, 0},
        {"infinities clamp",
         "DoEntityGesture",
         {scriptDouble(std::numeric_limits<double>::infinity()),
          scriptDouble(-std::numeric_limits<double>::infinity())},
         VWM_DO_ENTITY_GESTURE,
         0x7FFFFFFF,
         0x80000000},
        {"a Bool true", "EnableMouse", {scriptBool(true)}, VWM_ENABLE_MOUSE, 1, 0},
        {"a Bool false", "EnableMouse", {scriptBool(false)}, VWM_ENABLE_MOUSE, 0, 0},
        {"a boolean number keeps its low byte", "EnableMouse", {scriptInt(0x100)}, VWM_ENABLE_MOUSE, 0, 0},
        {"a boolean double, truncated, low byte",
         "EnableMouse",
         {scriptDouble(257.9)},
         VWM_ENABLE_MOUSE,
         1,
         0},
        {"a float from an Int32",
         "SetFloatProperty",
         {scriptString("a"), scriptString("b"), scriptInt(1)},
         VWM_SET_FLOAT_PROPERTY,
         0,
         0x3F800000},
        {"a float from a Double, to single precision",
         "SetFloatProperty",
         {scriptString("a"), scriptString("b"), scriptDouble(0.1)},
         VWM_SET_FLOAT_PROPERTY,
         0,
         tenthBits},
    };
    viewerKnown();
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptValue result;
        EXPECT_TRUE(invokeWith(c.method, c.args, result));
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(c.message, seen[0].message);
        if (c.message != VWM_SET_FLOAT_PROPERTY) {
            EXPECT_EQ(hex(c.wParam), hex(seen[0].wParam));
        }
        EXPECT_EQ(hex(c.lParam), hex(seen[0].lParam));
        EXPECT_TRUE(script.exceptions().empty());
    }
    expectNoFaults();
}

TEST_F(ScriptableObject, CallsThatDoNotFitAreRefusedWithAnException) {
    struct RefusedCase {
        const char* method;
        std::vector<ScriptValue> args;
        const char* exception;
    };
    NPObject* array = script.newArray({scriptInt(77)});
    const std::string zero("a\0b", 3);
    const RefusedCase cases[] = {
        {"SetCounter", {}, "SetCounter: expected 2 arguments (a number, a number)"},
        {"SetCounter",
         {scriptInt(1), scriptInt(2), scriptInt(3)},
         "SetCounter: expected 2 arguments (a number, a number)"},
        {"GetWorld", {scriptInt(1)}, "GetWorld: expected 0 arguments"},
        {"SetCounter", {scriptString("1"), scriptInt(2)}, "SetCounter: argument 1 must be a number"},
        {"SetCounter", {scriptInt(1), scriptBool(true)}, "SetCounter: argument 2 must be a number"},
        {"SetCounter", {scriptInt(1), scriptVoid()}, "SetCounter: argument 2 must be a number"},
        {"SetTrigger", {scriptInt(5), scriptInt(1)}, "SetTrigger: argument 1 must be a string"},
        {"SetTrigger", {scriptNull(), scriptInt(1)}, "SetTrigger: argument 1 must be a string"},
        {"SetTrigger", {scriptObject(array), scriptInt(1)}, "SetTrigger: argument 1 must be a string"},
        {"SetTrigger",
         {scriptString(zero), scriptInt(1)},
         "SetTrigger: argument 1 must be a string without zero bytes"},
        {"EnableMouse", {scriptString("yes")}, "EnableMouse: argument 1 must be a boolean or a number"},
        {"SetFloatProperty",
         {scriptString("a"), scriptString("b"), scriptBool(true)},
         "SetFloatProperty: argument 3 must be a number"},
        {"GetEntityPosition",
         {scriptInt(1), scriptInt(2), scriptObject(array), scriptObject(array), scriptObject(array),
          scriptObject(array), scriptObject(array)},
         "GetEntityPosition: argument 2 must be an array"},
        {"GetEntityPosition",
         {scriptInt(1), scriptObject(array), scriptObject(array), scriptObject(array), scriptObject(array),
          scriptObject(array), scriptNull()},
         "GetEntityPosition: argument 7 must be an array"},
        {"GetVersion",
         {scriptObject(array)},
         "GetVersion: expected 3 arguments (an array, an array, an array)"},
        {"Advise", {scriptInt(5)}, "Advise: argument 1 must be an observer object, null or undefined"},
        {"Advise", {}, "Advise: expected 1 argument (an observer object, null or undefined)"},
    };
    viewerKnown();
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.exception);
        forgetAllCalls();
        ScriptValue result;
        EXPECT_FALSE(invokeWith(c.method, c.args, result));
        auto raised = script.callsTo("setexception");
        ASSERT_EQ(1u, raised.size());
        EXPECT_EQ(c.exception, raised[0].text);
        EXPECT_EQ(object, raised[0].object) << "raised on the plug-in's object";
        EXPECT_TRUE(seen.empty()) << "nothing sent to the viewer";
        EXPECT_TRUE(browserCalls().empty()) << browserCalls().front();
        EXPECT_TRUE(script.callsTo("setproperty").empty());
        EXPECT_EQ(77, script.elements(array).at(0).intValue);
    }
    EXPECT_FALSE(hasObserver());
    expectNoFaults();
}

TEST_F(ScriptableObject, GetVersionAnswersItsTextAndFillsThreeArrays) {
    ScriptValue result;
    EXPECT_TRUE(invokeWith("GetVersion", {}, result));
    EXPECT_EQ("5.71.5110", result.text);
    EXPECT_TRUE(script.callsTo("setproperty").empty());

    NPObject* arrays[3] = {script.newArray({scriptInt(0)}), script.newArray({}),
                           script.newArray({scriptInt(0)})};
    EXPECT_TRUE(invokeWith(
        "GetVersion", {scriptObject(arrays[0]), scriptObject(arrays[1]), scriptObject(arrays[2])}, result));
    EXPECT_EQ(NPVariantType_String, result.type);
    EXPECT_EQ("5.71.5110", result.text);
    const int32 expected[3] = {5, 71, 5110};
    for (int i = 0; i < 3; ++i) {
        std::vector<ScriptValue> elements = script.elements(arrays[i]);
        ASSERT_EQ(1u, elements.size()) << "array " << i;
        EXPECT_EQ(NPVariantType_Int32, elements[0].type);
        EXPECT_EQ(expected[i], elements[0].intValue);
    }
    EXPECT_TRUE(host.allocations.empty()) << "every string result and name was freed";
    expectNoFaults();
}

TEST_F(ScriptableObject, OneObserverPerEmbedAcrossBothBridges) {
    jref javaObserver = jri.newObserver();
    NPObject* a = script.newObserver();
    NPObject* b = script.newObserver();
    ScriptValue result;
    int globalRefs = jri.liveGlobalRefs();

    EXPECT_TRUE(invokeWith("Advise", {scriptObject(a)}, result));
    EXPECT_EQ(a, instance().observerObject);
    EXPECT_EQ(2u, script.referenceCount(a)) << "retained";
    EXPECT_TRUE(invokeWith("Advise", {scriptObject(b)}, result));
    EXPECT_EQ(1u, script.referenceCount(a)) << "released when replaced";
    EXPECT_TRUE(invokeWith("Advise", {scriptObject(b)}, result));
    EXPECT_EQ(2u, script.referenceCount(b)) << "advising the same observer again keeps one reference";

    call("Advise", {javaObject(javaObserver)});
    EXPECT_EQ(1u, script.referenceCount(b)) << "a Java observer replaces the object";
    EXPECT_EQ(nullptr, instance().observerObject);
    EXPECT_EQ(globalRefs + 1, jri.liveGlobalRefs());
    EXPECT_TRUE(invokeWith("Advise", {scriptObject(a)}, result));
    EXPECT_EQ(globalRefs, jri.liveGlobalRefs()) << "an object replaces the Java observer";
    EXPECT_EQ(nullptr, instance().observer);

    for (const ScriptValue& forget : {scriptNull(), scriptVoid()}) {
        EXPECT_TRUE(invokeWith("Advise", {scriptObject(a)}, result));
        EXPECT_TRUE(invokeWith("Advise", {forget}, result));
        EXPECT_FALSE(hasObserver());
        EXPECT_EQ(1u, script.referenceCount(a));
    }
    EXPECT_TRUE(invokeWith("Advise", {scriptObject(a)}, result));
    instance().stopViewer();
    EXPECT_EQ(1u, script.referenceCount(a)) << "released when the viewer is stopped";
    EXPECT_TRUE(invokeWith("Advise", {scriptObject(a)}, result));
    embed.reset();
    EXPECT_EQ(1u, script.referenceCount(a)) << "released at NPP_Destroy";
    expectNoFaults();
}

TEST_F(ScriptableObject, OutlivesItsEmbedAndThenTouchesNothing) {
    viewerKnown();
    EXPECT_EQ(2u, script.referenceCount(object));
    _NPP& npp = embed->npp;
    NPP_Destroy(&npp, nullptr);
    EXPECT_TRUE(script.isLive(object)) << "the page still holds it";
    EXPECT_EQ(1u, script.referenceCount(object));

    // The browser reuses the NPP for a new embed, which knows a viewer: the
    // old object must not reach it.
    ASSERT_EQ(NPERR_NO_ERROR, NPP_New(nullptr, &npp, NP_EMBED, 0, nullptr, nullptr, nullptr));
    static_cast<PluginInstance*>(npp.pdata)->viewerWindow = viewer.window;
    EXPECT_TRUE(script.hasMethod(object, "GetCounter"));
    for (const NeutralCase& c : neutralCases) {
        SCOPED_TRACE(c.method);
        forgetAllCalls();
        EXPECT_EQ('X', invokeOn(object, c.method, c.args).type);
        EXPECT_TRUE(seen.empty());
        EXPECT_TRUE(browserCalls().empty()) << browserCalls().front();
        EXPECT_TRUE(script.callsTo("setproperty").empty());
    }
    EXPECT_EQ(nullptr, static_cast<PluginInstance*>(npp.pdata)->observerObject);

    script.release(object);
    EXPECT_FALSE(script.isLive(object)) << "deallocated with the page's last reference";
    object = nullptr;
    EXPECT_EQ(0, script.liveCreatedObjects());
    expectNoFaults();
}

TEST_F(ScriptableObject, AnInvalidatedObjectReachesNoEmbed) {
    // The browser invalidates the page's objects when the page goes, even
    // before the embed is destroyed.
    viewerKnown();
    object->_class->invalidate(object);
    EXPECT_TRUE(script.hasMethod(object, "GetCounter"));
    EXPECT_EQ('X', invokeOn(object, "GetCounter", {S(1)}).type);
    EXPECT_TRUE(seen.empty()) << "nothing sent to the live embed's viewer";
    EXPECT_TRUE(script.exceptions().empty());
    embed.reset();
    EXPECT_EQ(1u, script.referenceCount(object)) << "the plug-in's reference still given back";
    expectNoFaults();
}

TEST_F(ScriptableObject, ThePageMayDropEverythingFromInsideAnEvent) {
    struct DropCase {
        const char* name;
        bool releaseObject, destroyEmbed, forgetObserver;
    };
    const DropCase cases[] = {
        {"the object released", true, false, false},
        {"the observer forgotten by itself", false, false, true},
        {"the embed destroyed", false, true, false},
        {"all of it", true, true, true},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (!embed) {
            embed.reset(new Embed);
            embed->setWindow(window);
        }
        if (!object) {
            ASSERT_EQ(NPERR_NO_ERROR, getValue(&embed->npp, NPPVpluginScriptableNPObject, &object));
        }
        NPObject* page = object;
        adviseVia(SCRIPTABLE_OBJECT, [&](const std::string& name) {
            if (name != "OnMouseEnter") return;
            ScriptValue ignored;
            if (c.forgetObserver) script.invoke(page, "Advise", {scriptNull()}, ignored);
            if (c.releaseObject) {
                script.release(page);
                object = nullptr;
            }
            if (c.destroyEmbed) NPP_Destroy(&embed->npp, nullptr);
        });
        HWND window = browser.child.window;
        EXPECT_EQ(0, SendMessageA(window, PWM_MOUSE_ENTER, 0, 0));
        auto invoked = script.callsTo("invoke");
        ASSERT_FALSE(invoked.empty());
        EXPECT_EQ("OnMouseEnter", invoked[0].identifier);
        EXPECT_EQ(invoked.size(), script.callsTo("releasevariantvalue").size()) << "each result released";
        if (c.destroyEmbed) {
            embed.reset();
            // The page lets go of the cut-off object of the gone embed.
            if (object) script.release(object);
            object = nullptr;
        }
        if (c.destroyEmbed && c.releaseObject) {
            EXPECT_EQ(0, script.liveCreatedObjects()) << "the object went with its last reference";
        }
        expectNoFaults();
        script.forgetCalls();
    }
}

TEST_F(ScriptableObject, HostileStrings) {
    viewerKnown();
    struct StringCase {
        const char* name;
        std::string text;
        bool refused;
    };
    const StringCase cases[] = {
        {"a megabyte", std::string(1 << 20, 'h'), false},
        {"empty", "", false},
        {"a zero byte at the end", std::string("abc\0", 4), true},
        {"a zero byte first", std::string("\0abc", 4), true},
        {"bytes above 127", "\xC3\xA9t\xC3\xA9", false},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.name);
        forgetAllCalls();
        ScriptValue result;
        EXPECT_EQ(!c.refused, invokeWith("SetTrigger", {scriptString(c.text), scriptInt(1)}, result));
        EXPECT_EQ(c.refused ? 0u : 1u, seen.size());
        EXPECT_EQ(c.refused ? 1u : 0u, script.exceptions().size());
        if (c.refused) continue;
        if (c.text.size() <= 255) {
            EXPECT_EQ(c.text, seen.at(0).names[2]) << "the atom's text";
        } else {
            EXPECT_EQ(0u, seen.at(0).lParam) << "too long for an atom";
        }
    }
    // A browser that claims far more bytes than it has: refused unread.
    char few[4] = {'a', 'b', 'c', 'd'};
    NPVariant claimed[2];
    claimed[0].type = NPVariantType_String;
    claimed[0].value.stringValue.UTF8Characters = few;
    claimed[0].value.stringValue.UTF8Length = 0xFFFFFFFF;
    claimed[1].type = NPVariantType_Int32;
    claimed[1].value.intValue = 1;
    NPVariant answer;
    forgetAllCalls();
    EXPECT_FALSE(object->_class->invoke(object, script.identifier("SetTrigger"), claimed, 2, &answer));
    EXPECT_EQ(std::vector<std::string>{"SetTrigger: a string too long to copy"}, script.exceptions());
    EXPECT_EQ(NPVariantType_Void, answer.type) << "a refused invoke leaves a void result";

    // A URL far longer than any buffer reaches the browser whole.
    std::string url = "http://x/" + std::string(100000, 'u') + ".kvw";
    ScriptValue result;
    EXPECT_TRUE(invokeWith("SetWorld", {scriptString(url)}, result));
    auto asked = host.callsTo("geturlnotify");
    ASSERT_EQ(1u, asked.size());
    EXPECT_EQ(url, asked[0].url);
    expectNoFaults();
}

TEST_F(ScriptableObject, ASetterThatEndsTheEmbedStopsTheMethodMidway) {
    // GetEntityPosition stores each answer with NPN_SetProperty, inside which
    // the browser runs the page's setter. A setter that ends the embed and
    // makes another at the same address (a heap that reuses freed blocks)
    // must see nothing more stored: the new embed's reply is not the old
    // call's, and the gone embed's NPP is named to the browser no more.
    host.behaveLikeRealBrowser(&module.table, Delivery::NONE);
    viewerKnown();
    EntityPositionReplyRecord record = {{7, 10, 20, 30, 0, 0, 0}};
    respond = [&](const ReceivedMessage& m) {
        if (m.message != VWM_GET_ENTITY_POSITION) return;
        COPYDATASTRUCT copy = {CD_ENTITY_POSITION_REPLY, sizeof record, &record};
        SendMessageA(browser.child.window, WM_COPYDATA, reinterpret_cast<WPARAM>(viewer.window),
                     reinterpret_cast<LPARAM>(&copy));
    };
    struct SetterCase {
        const char* name;
        size_t ending; // the array whose setter ends the embed
    };
    const SetterCase cases[] = {{"in the first int array's setter", 0},
                                {"in the first float array's setter", 3}};
    for (const SetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        ReusingHeap heap;
        PluginInstance* before = &instance();
        PluginInstance* after = nullptr;
        int setters = 0;
        std::vector<NPObject*> arrays;
        for (size_t i = 0; i < 6; ++i) {
            ScriptValue seventySeven = i < 3 ? scriptInt(77) : scriptDouble(77);
            arrays.push_back(script.newArray({seventySeven}, [&, i](int32, const ScriptValue&) {
                ++setters;
                if (i != c.ending) return;
                EXPECT_EQ(NPERR_NO_ERROR, host.destroyInstance(&embed->npp));
                EXPECT_EQ(NPERR_NO_ERROR,
                          NPP_New(nullptr, &embed->npp, NP_EMBED, 0, nullptr, nullptr, nullptr));
                after = &instance();
                after->viewerWindow = viewer.window;
                for (int32& value : after->positionReply)
                    value = 99;
            }));
        }
        std::vector<ScriptValue> args = {scriptInt(4)};
        for (NPObject* array : arrays)
            args.push_back(scriptObject(array));
        script.forgetCalls();
        ScriptValue result;
        script.invoke(object, "GetEntityPosition", args, result);
        ASSERT_EQ(before, after) << "the new embed lives at the old one's address";
        EXPECT_EQ(static_cast<int>(c.ending) + 1, setters) << "stores after the embed ended";
        EXPECT_EQ(c.ending + 1, script.callsTo("setproperty").size());
        for (size_t i = c.ending + 1; i < arrays.size(); ++i) {
            const ScriptValue element = script.elements(arrays[i]).at(0);
            EXPECT_EQ(77.0, i < 3 ? element.intValue : element.doubleValue)
                << "array " << i << " was written";
        }
        for (NPObject* array : arrays)
            script.release(array);
        // The page lets go of the gone embed's object and takes the new one's.
        script.release(object);
        object = nullptr;
        ASSERT_EQ(NPERR_NO_ERROR, getValue(&embed->npp, NPPVpluginScriptableNPObject, &object));
        expectNoFaults();
    }
}
