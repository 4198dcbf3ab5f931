#include "ObjectScript.h"

#include <cstdio>
#include <cstdlib>

std::string resultLine(const std::string& method, const std::vector<std::string>& values) {
    std::string line = method + " =";
    for (const std::string& value : values)
        line += " " + value;
    return line;
}

bool ObjectScript::attach(NPPluginFuncs& table, NPP npp) {
    detach();
    if (!table.getvalue || table.getvalue(npp, NPPVpluginScriptableNPObject, &object) != NPERR_NO_ERROR)
        object = nullptr;
    return object != nullptr;
}

void ObjectScript::detach() {
    if (object) script.release(object);
    object = nullptr;
}

long ObjectScript::call(const std::string& method, const std::string& signature,
                        const std::vector<std::string>& words, size_t first, bool print) {
    if (!object) {
        if (print) printf("%s: the embed has no scriptable object\n", method.c_str());
        return 0;
    }
    std::vector<ScriptValue> arguments;
    std::vector<NPObject*> arrays, made;
    size_t next = first;
    for (size_t i = 1; i < signature.size() && signature[i] != ')'; ++i) {
        std::string text = next < words.size() ? words[next] : "0";
        char type = signature[i];
        if (type == '[') {
            // An output: an array the plug-in fills, taking no word.
            char element = signature[++i];
            arrays.push_back(script.newArray({element == 'F' ? scriptDouble(0) : scriptInt(0)}));
            made.push_back(arrays.back());
            arguments.push_back(scriptObject(arrays.back()));
            continue;
        }
        ++next;
        if (type == 'F') {
            arguments.push_back(scriptDouble(strtod(text.c_str(), nullptr)));
        } else if (type == 'L' && signature.compare(i, 18, "Ljava/lang/String;") == 0) {
            arguments.push_back(scriptString(text));
            i += 17;
        } else if (type == 'L') {
            // The observer: a page object that prints each event.
            made.push_back(script.newObserver([](const ScriptRuntimeCall& event) {
                std::string line = event.identifier + "(";
                for (size_t k = 0; k < event.arguments.size(); ++k)
                    line += (k ? ", " : "") + describeScriptValue(event.arguments[k]);
                printf("event: %s)\n", line.c_str());
            }));
            arguments.push_back(scriptObject(made.back()));
            i = signature.find(';', i);
        } else {
            arguments.push_back(scriptInt(static_cast<int32>(strtol(text.c_str(), nullptr, 0))));
        }
    }
    ScriptValue result;
    size_t raised = script.exceptions().size();
    bool answered = script.invoke(object, method, arguments, result);
    if (print && !answered) {
        std::vector<std::string> exceptions = script.exceptions();
        printf("%s threw: %s\n", method.c_str(),
               exceptions.size() > raised ? exceptions.back().c_str() : "(refused)");
    } else if (print) {
        // As the Java path prints it: a void method shows only its arrays.
        bool voidMethod = signature.back() == 'V';
        std::vector<std::string> values;
        if (!voidMethod) values.push_back(describeScriptValue(result));
        for (NPObject* array : arrays) {
            std::vector<ScriptValue> elements = script.elements(array);
            if (!elements.empty()) values.push_back(describeScriptValue(elements[0]));
        }
        printf("%s\n", resultLine(method, values).c_str());
    }
    // The page's own references; the embed keeps what it holds (the observer).
    for (NPObject* page : made)
        script.release(page);
    script.forgetCalls();
    return result.type == NPVariantType_Int32 ? result.intValue : 0;
}
