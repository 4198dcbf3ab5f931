// Learns the origin of the page that embeds the world from the browser.
#pragma once

#include <cstddef>

#include "../plugin/npapi.h"

// Asks the browser: NPN_GetValue(NPNVDocumentOrigin) where it answers, else
// the window object's location through the scripting objects, else, where
// the browser offers only its Java side, through the window object of the
// plug-in's Java peer (getWindow, then getMember). Writes what
// it told into text (size characters) and answers true; false when it
// tells nothing. The origin text is freed with NPN_MemFree and every object
// and variant taken is released. The browser may run page script meanwhile.
bool askPageOrigin(NPP npp, char* text, size_t size);
