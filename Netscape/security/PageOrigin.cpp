#include "PageOrigin.h"

#include <cstddef>
#include <cstdio>

#include "../plugin/browser.h"

namespace {

// The browser's own answer, freed here. One too long for text counts as
// told but unreadable (an empty text).
bool askDocumentOrigin(NPP npp, char* text, size_t size) {
    char* origin = nullptr;
    if (NPN_GetValue(npp, NPNVDocumentOrigin, &origin) != NPERR_NO_ERROR || !origin) return false;
    int written = snprintf(text, size, "%s", origin);
    if (written < 0 || static_cast<size_t>(written) >= size) text[0] = '\0';
    NPN_MemFree(origin);
    return true;
}

// The text of a string variant into text (size characters); false for any other value or one too long.
bool variantText(const NPVariant& value, char* text, size_t size) {
    if (value.type != NPVariantType_String || !value.value.stringValue.UTF8Characters) return false;
    uint32 length = value.value.stringValue.UTF8Length;
    if (length >= size) return false;
    snprintf(text, size, "%.*s", static_cast<int>(length), value.value.stringValue.UTF8Characters);
    return true;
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

} // namespace

bool askPageOrigin(NPP npp, char* text, size_t size) {
    if (size == 0) return false;
    text[0] = '\0';
    return askDocumentOrigin(npp, text, size) || askWindowLocation(npp, text, size);
}
