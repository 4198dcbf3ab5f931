// What the natives take from the Java side: the embed of the script object,
// the texts of string arguments and the elements of array arguments. Each
// refuses what a script may hand over but the plug-in cannot use: a peer
// that leads to no live embed, a null string or array, a string or array
// whose contents the environment does not give.
#pragma once

#include "../plugin/jri.h"

class PluginInstance;

// The live instance of the embed whose script object is self, found through
// the peer that its getPeer method answers (an int holding the embed's NPP,
// or in a 64-bit process its low 32 bits).
// Null when getPeer is not bound or the peer leads to no live embed: a
// destroyed embed's peer or garbage is compared, never followed.
PluginInstance* embedOf(JRIEnv* env, jref self);

// Reads the UTF-8 text of each of the count strings, first to last, into
// texts. False when any reference is null (then no text is read at all) or
// when the environment gives no text for one of them.
bool readTexts(JRIEnv* env, const jref* strings, int count, const char** texts);

// Gets the element address of each of the count arrays, first to last, into
// elements. False when any reference is null (then nothing is asked of the
// environment) or when the environment gives no elements for one of them (an
// array without an element 0).
bool arrayElements(JRIEnv* env, const jref* arrays, int count, void** elements);
