// The demo browser's scripting through the embed's scriptable object, as a
// page's JavaScript reaches the plug-in in the browsers of today: the page
// takes the object from NPP_GetValue, calls the script's methods on it with
// values made from the script's words by the method's parameter types, and
// prints the answers, the arrays' elements and the observer's events as the
// Java path prints them.
#pragma once

#include <string>
#include <vector>

#include "ScriptRuntime.h"
#include "plugin/npapi.h"

// The line a printed call shows, as both scripting paths print it: "Method ="
// and each value (the result, then the arrays' elements) after one space.
std::string resultLine(const std::string& method, const std::vector<std::string>& values);

class ObjectScript {
  public:
    explicit ObjectScript(ScriptRuntime& script) : script(script) {}

    // Takes the page's reference to the embed's object; false when there is none.
    bool attach(NPPluginFuncs& table, NPP npp);
    // Lets go of it, once the embed has gone.
    void detach();

    // Calls method (of that JRI signature) with the words from first on;
    // prints "Method = result elements" when print is set, and the exception
    // when the call is refused. Answers the integer result (0 for others).
    long call(const std::string& method, const std::string& signature, const std::vector<std::string>& words,
              size_t first, bool print);

  private:
    ScriptRuntime& script;
    NPObject* object = nullptr;
};
