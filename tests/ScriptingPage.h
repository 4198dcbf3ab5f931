// A page script that drives embeds through their scriptable objects at
// random, as the reliability runs need it: every method with arguments right
// and wrong (wrong counts and types, NaN and huge numbers, strings with zero
// bytes or far too long, objects where numbers are due), unknown method
// names, an observer that calls back into its embed, replaces itself or
// lets go of the page's object from inside its events, and the page's
// references dropped before or after the embed goes, the object then called
// again. The scripting objects of the host must stay whole: no fault, and
// every object the plug-in made gone once the page has let go.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ScriptRuntime.h"
#include "hostile/Random.h"
#include "plugin/npapi.h"

struct ScriptingFigures {
    long invokes = 0, answered = 0, refused = 0, exceptions = 0, observerCalls = 0, nestedInvokes = 0;
    long droppedEarly = 0, calledAfterDestroy = 0;
};

class ScriptingPage {
  public:
    ScriptingPage(ScriptRuntime& script, NPPluginFuncs& table, Random& random);
    ~ScriptingPage();
    ScriptingPage(const ScriptingPage&) = delete;
    ScriptingPage& operator=(const ScriptingPage&) = delete;

    // The page takes the new embed's object and sometimes advises an observer.
    void embedCreated(NPP npp);
    // One random call on the embed's object, when the page still holds it.
    void act(NPP npp);
    // The embed has gone: the page calls its object once more, which must
    // refuse, and lets go of it now or later.
    void embedGone(NPP npp);
    // Lets go of everything the page still holds.
    void releaseAll();
    // The figures of the run, as one line.
    std::string figuresLine() const;

    ScriptingFigures figures;
    // Called first in each event of an observer the page advised, with its
    // embed and the event's method: lets the browser act from inside the
    // script's callback.
    std::function<void(NPP, const std::string&)> insideEvent;

  private:
    ScriptValue randomValue();
    // Arguments for a method of that signature.
    std::vector<ScriptValue> randomArguments(const char* signature);
    void invoke(NPObject* object, const std::string& method, const std::vector<ScriptValue>& arguments);
    void onEvent(NPP npp, const ScriptRuntimeCall& call);

    ScriptRuntime& script;
    NPPluginFuncs& table;
    Random& random;
    std::map<NPP, NPObject*> objects; // the page's reference to each embed's object
    std::vector<NPObject*> kept;      // objects of gone embeds the page still holds
    std::vector<NPObject*> pageObjects;
    int depth = 0;
};
