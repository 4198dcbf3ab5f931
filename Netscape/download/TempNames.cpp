#include "TempNames.h"

bool findFreeTempName(const char* folder, const char* extension, char* name, unsigned candidates) {
    if (folder[0]) {
        for (unsigned n = 0; n < candidates; ++n) {
            int length = snprintf(name, PATH_BUFFER_SIZE, "%s\\tav%x%s", folder, n, extension);
            if (length < 0 || length >= PATH_BUFFER_SIZE) break;
            // Whatever the reason GetFileAttributesA fails, the name counts as free.
            if (GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES) return true;
        }
    }
    name[0] = '\0';
    return false;
}

bool worldTempName(const char* folder, const char* extension, char* name) {
    if (folder[0]) {
        int length = snprintf(name, PATH_BUFFER_SIZE, "%s\\temp%s", folder, extension);
        if (length >= 0 && length < PATH_BUFFER_SIZE) return true;
    }
    name[0] = '\0';
    return false;
}
