#include "Extensions.h"

#include <cstdio>
#include <cstring>

namespace {

bool isPlain(const char* dot) {
    size_t length = strlen(dot + 1);
    if (length < 1 || length > EXTENSION_SIZE - 2) return false;
    for (const char* c = dot + 1; *c; ++c) {
        bool letterOrDigit = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9');
        if (!letterOrDigit) return false;
    }
    return true;
}

} // namespace

void plainExtension(const char* url, const char* fallback, char* extension) {
    const char* dot = url ? strrchr(url, '.') : nullptr;
    snprintf(extension, EXTENSION_SIZE, "%s", dot && isPlain(dot) ? dot : fallback);
}
