// The extension of a temp file, taken from its URL.
#pragma once

// Longest extension kept from a URL, its dot included.
const int EXTENSION_SIZE = 10;

// Copies into extension (EXTENSION_SIZE characters) the URL's text from its
// last '.' when that is a plain extension: a dot and one to eight letters or
// digits. Anything else (a query, a path, a host name, quotes, separators)
// could change where the file is written or what a command line says, so the
// fallback is taken instead, as it is for a URL without a '.'.
void plainExtension(const char* url, const char* fallback, char* extension);
