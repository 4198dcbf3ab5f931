// One call of a scripting method as the methods see it, whichever bridge it
// came through (the JRI natives or the embed's scriptable object). The bridge
// converts the number arguments before the method runs and hands over the
// rest on demand: the embed, the texts of string arguments, the array
// arguments that take results, and the observer. Each method is written once
// against this; the bridges only convert arguments and answers.
#pragma once

#include <cstddef>
#include <initializer_list>

#include "../download/DownloadRecord.h"
#include "../plugin/npapi.h"

class PluginInstance;

class ScriptCall {
  public:
    static const int MAXIMUM_ARGUMENTS = 7;

    virtual ~ScriptCall() = default;

    // The live embed the call is made on, or null; found afresh at each call.
    virtual PluginInstance* embed() = 0;
    // Reads the texts of the string arguments at these positions, first to
    // last, into texts. False when one of them cannot be read (then nothing
    // more is read).
    virtual bool readTexts(std::initializer_list<int> positions, const char** texts) = 0;
    // Makes the array arguments at these positions ready to take their
    // element 0, first to last; false when one of them cannot take it.
    virtual bool openOutputs(std::initializer_list<int> positions) = 0;
    // Element 0 of an opened array argument: an int, or a single-precision
    // float given by its bit pattern. A store may run page script (a setter)
    // that ends the embed: false when the embed the call was made on is gone
    // afterwards, or was gone before (then nothing is stored); the method
    // then stores nothing more and touches nothing of the embed.
    virtual bool storeInt(int position, int32 value) = 0;
    virtual bool storeFloatBits(int position, int32 bits) = 0;
    // Makes the object argument at position the embed's one observer,
    // replacing the observer of either bridge; a null argument forgets it.
    virtual void keepObserver(PluginInstance* plugin, int position) = 0;

    // Number arguments by position: ints, shorts and booleans as the int32
    // that a JRI native receives (a short in the low 16 bits, a boolean in
    // the low 8 bits), floats as floats.
    int32 number(int position) const { return numbers[position]; }
    float real(int position) const { return reals[position]; }

    // The answer of a method with a result. Ints as they are, shorts
    // sign-extended, booleans as 0 or 1.
    void answer(int32 value) { answerNumber = value; }
    void answer(float value) { answerReal = value; }
    // A text answer, copied (at most its size bytes, up to a terminator).
    void answerText(const char* text, size_t size);
    const char* text() const { return answerTextBuffer; }
    size_t textLength() const { return answerTextLength; }

    int32 numbers[MAXIMUM_ARGUMENTS] = {};
    float reals[MAXIMUM_ARGUMENTS] = {};
    int32 answerNumber = 0;
    float answerReal = 0;

  private:
    char answerTextBuffer[PATH_BUFFER_SIZE] = {};
    size_t answerTextLength = 0;
};

// A scripting method, written once for both bridges.
typedef void (*ScriptMethod)(ScriptCall& call);

struct ScriptMethodEntry {
    const char* name;
    const char* signature; // the JRI signature, which also fixes the conversions
    ScriptMethod method;
};

// The 35 methods in registration order.
extern const ScriptMethodEntry SCRIPT_METHODS[];
const int SCRIPT_METHOD_COUNT = 35;

// The entry of the method of that name (case sensitive, exactly length
// bytes), or null.
const ScriptMethodEntry* findScriptMethod(const char* name, size_t length);

// The product's version as scripts see it.
const int32 SCRIPT_VERSION_MAJOR = 5;
const int32 SCRIPT_VERSION_MINOR = 71;
const int32 SCRIPT_VERSION_BUILD = 5110;
extern const char SCRIPT_VERSION_TEXT[]; // "5.71.5110"
