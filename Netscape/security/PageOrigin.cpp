#include "PageOrigin.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "../plugin/browser.h"
#include "../plugin/jri.h"

namespace {

// Keeps what the browser told (length characters) in text (size
// characters). A page chooses its own address, so one too long to keep is
// told but unreadable (an empty text), never untold: an untold page would
// count as of the world's origin.
bool keepTold(const char* told, size_t length, char* text, size_t size) {
    if (length >= size) length = 0;
    memcpy(text, told, length);
    text[length] = '\0';
    return true;
}

// The browser's own answer, freed here.
bool askDocumentOrigin(NPP npp, char* text, size_t size) {
    char* origin = nullptr;
    if (NPN_GetValue(npp, NPNVDocumentOrigin, &origin) != NPERR_NO_ERROR || !origin) return false;
    keepTold(origin, strlen(origin), text, size);
    NPN_MemFree(origin);
    return true;
}

// The text of a string variant into text (size characters); false for any other value.
bool variantText(const NPVariant& value, char* text, size_t size) {
    if (value.type != NPVariantType_String || !value.value.stringValue.UTF8Characters) return false;
    const NPString& string = value.value.stringValue;
    // A zero inside would end the text early, at another address: unreadable.
    if (memchr(string.UTF8Characters, '\0', string.UTF8Length)) return keepTold("", size, text, size);
    return keepTold(string.UTF8Characters, string.UTF8Length, text, size);
}

// window.location.href through the scripting objects; a location that is a
// string itself is taken as it is.
bool askWindowLocation(NPP npp, char* href, size_t size) {
    // Only from a browser whose table holds every call needed to give the objects back.
    if (!browserCovers(offsetof(NPNetscapeFuncs, releasevariantvalue) + sizeof(void*))) return false;
    NPObject* window = nullptr;
    if (NPN_GetValue(npp, NPNVWindowNPObject, &window) != NPERR_NO_ERROR || !window) return false;
    bool found = false;
    NPVariant location;
    location.type = NPVariantType_Void;
    if (NPN_GetProperty(npp, window, NPN_GetStringIdentifier("location"), &location)) {
        if (location.type == NPVariantType_Object && location.value.objectValue) {
            NPVariant text;
            text.type = NPVariantType_Void;
            if (NPN_GetProperty(npp, location.value.objectValue, NPN_GetStringIdentifier("href"), &text)) {
                found = variantText(text, href, size);
                NPN_ReleaseVariantValue(&text);
            }
        } else {
            found = variantText(location, href, size);
        }
        NPN_ReleaseVariantValue(&location);
    }
    NPN_ReleaseObject(window);
    return found;
}

// The text of a Java string into text (size characters); false for null.
bool javaText(JRIEnv* env, jref string, char* text, size_t size) {
    const char* chars = string ? jriGetStringUTFChars(env, string) : nullptr;
    return chars && keepTold(chars, strlen(chars), text, size);
}

// The member of a script object as the Java side sees it: getMember(name).
jref javaMember(JRIEnv* env, jref object, JRIMethodID getMember, const char* name) {
    jref key = jriNewStringUTF(env, name, static_cast<jint>(strlen(name)));
    return key ? jriCallObjectMethod(env, object, getMember, key) : nullptr;
}

// The window's location.href through the Java side, for browsers that offer
// only it: the plug-in's Java peer gives the page's window object. Local
// references end with the browser's call, so there is nothing to give back.
bool askJavaWindowLocation(NPP npp, char* href, size_t size) {
    JRIEnv* env = NPN_GetJavaEnv();
    jref peer = env ? NPN_GetJavaPeer(npp) : nullptr;
    if (!peer) return false;
    jref pluginClass = jriFindClass(env, "netscape/plugin/Plugin");
    jref windowClass = jriFindClass(env, "netscape/javascript/JSObject");
    if (!pluginClass || !windowClass) return false;
    JRIMethodID getWindow = jriGetMethodID(env, pluginClass, "getWindow", "()Lnetscape/javascript/JSObject;");
    JRIMethodID getMember =
        jriGetMethodID(env, windowClass, "getMember", "(Ljava/lang/String;)Ljava/lang/Object;");
    if (getWindow < 0 || getMember < 0) return false; // an ID below 0 names no method
    jref window = jriCallObjectMethod(env, peer, getWindow);
    jref location = window ? javaMember(env, window, getMember, "location") : nullptr;
    jref text = location ? javaMember(env, location, getMember, "href") : nullptr;
    return javaText(env, text, href, size);
}

} // namespace

bool askPageOrigin(NPP npp, char* text, size_t size) {
    if (size == 0) return false;
    text[0] = '\0';
    if (askDocumentOrigin(npp, text, size) || askWindowLocation(npp, text, size)) return true;
    // The Java side only where the browser offers no scripting objects.
    if (browserCovers(offsetof(NPNetscapeFuncs, releasevariantvalue) + sizeof(void*))) return false;
    return askJavaWindowLocation(npp, text, size);
}
