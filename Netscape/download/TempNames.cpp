#include "TempNames.h"

#include <cstdio>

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

namespace {

// Names taken by others between a search and the creation before the
// creation is given up.
const int CREATE_ATTEMPTS = 16;

} // namespace

bool createUniqueTempFile(DownloadRecord& record, const char* folder, const char* extension) {
    char name[PATH_BUFFER_SIZE];
    for (int attempt = 0; attempt < CREATE_ATTEMPTS; ++attempt) {
        if (!findFreeTempName(folder, extension, name)) return false;
        if (record.createFile(name)) return true;
        // Only a name that somebody took meanwhile is worth another search.
        if (GetFileAttributesA(name) == INVALID_FILE_ATTRIBUTES) return false;
    }
    return false;
}
