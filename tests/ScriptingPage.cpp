#include "ScriptingPage.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "scripting/ScriptCall.h"

ScriptingPage::ScriptingPage(ScriptRuntime& script, NPPluginFuncs& table, Random& random)
    : script(script), table(table), random(random) {}

ScriptingPage::~ScriptingPage() {
    releaseAll();
}

void ScriptingPage::embedCreated(NPP npp) {
    NPObject* object = nullptr;
    if (table.getvalue(npp, NPPVpluginScriptableNPObject, &object) != NPERR_NO_ERROR || !object) {
        script.faults.push_back("no scriptable object for a new embed");
        return;
    }
    objects[npp] = object;
    if (random.oneIn(2)) {
        NPObject* observer = script.newObserver(
            [this, npp](const ScriptRuntimeCall& call) { onEvent(npp, call); }, !random.oneIn(4));
        invoke(object, "Advise", {scriptObject(observer)});
        script.release(observer); // the embed holds its own reference
    }
}

void ScriptingPage::onEvent(NPP npp, const ScriptRuntimeCall& call) {
    ++figures.observerCalls;
    if (insideEvent) insideEvent(npp, call.identifier);
    auto found = objects.find(npp);
    if (found == objects.end() || depth > 2) return;
    uint32 what = random.below(10);
    if (what < 4) {
        ++figures.nestedInvokes;
        act(npp);
    } else if (what == 4) {
        invoke(found->second, "Advise", {random.oneIn(2) ? scriptNull() : scriptVoid()});
    } else if (what == 5) {
        // The page drops its object from inside the event.
        ++figures.droppedEarly;
        NPObject* object = found->second;
        objects.erase(found);
        script.release(object);
    }
}

ScriptValue ScriptingPage::randomValue() {
    switch (random.below(12)) {
    case 0:
        return scriptInt(static_cast<int32>(random.next()));
    case 1:
        return scriptInt(random.between(-3, 300));
    case 2: {
        const double specials[] = {std::numeric_limits<double>::quiet_NaN(), 1e300, -1e300, 0.5, -2.5,
                                   std::numeric_limits<double>::infinity()};
        return scriptDouble(specials[random.below(6)]);
    }
    case 3:
        return scriptBool(random.oneIn(2));
    case 4:
        return scriptString("page " + std::to_string(random.below(50)));
    case 5: {
        std::string text(random.oneIn(8) ? 300 + random.below(5000) : random.below(20), 'p');
        if (!text.empty() && random.oneIn(3)) text[random.below(static_cast<uint32>(text.size()))] = '\0';
        return scriptString(text);
    }
    case 6:
        return scriptNull();
    case 7:
        return scriptVoid();
    case 8:
    case 9: {
        pageObjects.push_back(script.newArray({scriptInt(0)}));
        return scriptObject(pageObjects.back());
    }
    default:
        return scriptDouble(random.between(-1000, 1000) / 4.0);
    }
}

std::vector<ScriptValue> ScriptingPage::randomArguments(const char* signature) {
    std::vector<ScriptValue> arguments;
    if (random.oneIn(3)) {
        for (uint32 count = random.below(9); count > 0; --count)
            arguments.push_back(randomValue());
        return arguments;
    }
    // Mostly what the method takes, now and then a wrong kind.
    for (const char* at = signature + 1; *at && *at != ')'; ++at) {
        if (random.oneIn(12)) {
            arguments.push_back(randomValue());
        } else if (*at == 'F') {
            arguments.push_back(scriptDouble(random.between(-400, 400) / 8.0));
        } else if (*at == 'Z') {
            arguments.push_back(random.oneIn(2) ? scriptBool(random.oneIn(2))
                                                : scriptInt(random.between(0, 300)));
        } else if (*at == '[') {
            ++at;
            pageObjects.push_back(script.newArray({scriptInt(0)}));
            arguments.push_back(scriptObject(pageObjects.back()));
        } else if (*at == 'L') {
            bool text = at[1] == 'j';
            at = strchr(at, ';');
            if (text)
                arguments.push_back(scriptString("page " + std::to_string(random.below(50))));
            else
                arguments.push_back(random.oneIn(3) ? scriptNull() : scriptObject(script.newObserver()));
        } else {
            arguments.push_back(random.oneIn(2) ? scriptInt(random.between(-5, 300))
                                                : scriptDouble(random.between(-99, 99) / 2.0));
        }
    }
    return arguments;
}

void ScriptingPage::invoke(NPObject* object, const std::string& method,
                           const std::vector<ScriptValue>& arguments) {
    ++figures.invokes;
    size_t before = script.exceptions().size();
    ScriptValue result;
    ++depth;
    bool answered = script.invoke(object, method, arguments, result);
    --depth;
    if (answered)
        ++figures.answered;
    else
        ++figures.refused;
    figures.exceptions += static_cast<long>(script.exceptions().size() - before);
    // The calls are many: keep only what the run needs to read.
    if (script.calls.size() > 10000) script.forgetCalls();
}

void ScriptingPage::act(NPP npp) {
    auto found = objects.find(npp);
    if (found == objects.end()) return;
    const ScriptMethodEntry& entry = SCRIPT_METHODS[random.below(SCRIPT_METHOD_COUNT)];
    // SetWorld asks the browser for a stream and stops the viewer: now and then.
    if (std::string(entry.name) == "SetWorld" && !random.oneIn(8)) return;
    std::string method = random.oneIn(30) ? "NoSuchMethod" : entry.name;
    invoke(found->second, method, randomArguments(entry.signature));
}

void ScriptingPage::embedGone(NPP npp) {
    auto found = objects.find(npp);
    if (found == objects.end()) return;
    NPObject* object = found->second;
    objects.erase(found);
    ++figures.calledAfterDestroy;
    ScriptValue result;
    const ScriptMethodEntry& entry = SCRIPT_METHODS[random.below(SCRIPT_METHOD_COUNT)];
    if (script.invoke(object, entry.name, randomArguments(entry.signature), result))
        script.faults.push_back("an object of a gone embed answered an invoke");
    if (random.oneIn(2))
        kept.push_back(object);
    else
        script.release(object);
}

void ScriptingPage::releaseAll() {
    for (auto& held : objects)
        script.release(held.second);
    objects.clear();
    for (NPObject* object : kept)
        script.release(object);
    kept.clear();
    for (NPObject* object : pageObjects)
        if (script.isLive(object)) script.release(object);
    pageObjects.clear();
}

std::string ScriptingPage::figuresLine() const {
    char text[320];
    snprintf(text, sizeof text,
             "page scripts: %ld invokes (%ld answered, %ld refused, %ld exceptions), %ld observer calls, "
             "%ld nested invokes, %ld objects dropped inside events, %ld calls after the embed went\n",
             figures.invokes, figures.answered, figures.refused, figures.exceptions, figures.observerCalls,
             figures.nestedInvokes, figures.droppedEarly, figures.calledAfterDestroy);
    return text;
}
