// What the natives take from the Java side before they talk to the viewer:
// the embed of the script object, the texts of string arguments (as atoms)
// and the elements of array arguments. Each refuses what a script may hand
// over but the plug-in cannot use: a peer that leads to no live embed, a null
// string or array, a string or array whose contents the environment does not
// give.
#pragma once

#include <windows.h>

#include <initializer_list>

#include "../plugin/jri.h"
#include "../viewer/Atoms.h"

class PluginInstance;

// The live instance of the embed whose script object is self, found through
// the peer that its getPeer method answers (an int holding the embed's NPP,
// or in a 64-bit process its low 32 bits).
// Null when getPeer is not bound or the peer leads to no live embed: a
// destroyed embed's peer or garbage is compared, never followed.
PluginInstance* embedOf(JRIEnv* env, jref self);

// The viewer's window of self's embed; null without a live embed or while no
// viewer has reported ready.
HWND viewerOf(JRIEnv* env, jref self);

// Reads the UTF-8 text of each string, first to last, into texts. False when
// any reference is null (then no text is read at all), when the environment
// gives no text for one of them, or for more than count strings.
bool readTexts(JRIEnv* env, std::initializer_list<jref> strings, const char** texts, int count);

// Gets the element address of each array, first to last, into elements.
// False when any reference is null (then nothing is asked of the
// environment), when the environment gives no elements for one of them (an
// array without an element 0), or for more than count arrays.
bool arrayElements(JRIEnv* env, std::initializer_list<jref> arrays, void** elements, int count);

// The string arguments of one request as atoms: their texts are read first
// to last, then their atoms added first to last; the atoms are deleted first
// to last when the object goes (or at release()), that is after the send.
// When the texts cannot be read, no atom is added and readable is false.
class StringAtoms {
  public:
    StringAtoms(JRIEnv* env, std::initializer_list<jref> strings)
        : isReadable(readTexts(env, strings, texts, RequestAtoms::MAXIMUM)),
          atoms(isReadable ? texts[0] : nullptr, isReadable ? texts[1] : nullptr,
                isReadable ? texts[2] : nullptr) {}

    bool readable() const { return isReadable; }
    ATOM operator[](int index) const { return atoms[index]; }
    // Deletes the atoms now, first to last.
    void release() { atoms.release(); }

  private:
    // Declared in the order of their initialisation: texts, then the atoms.
    const char* texts[RequestAtoms::MAXIMUM] = {};
    bool isReadable;
    RequestAtoms atoms;
};
