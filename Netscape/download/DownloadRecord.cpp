#include "DownloadRecord.h"

DownloadRecord::DownloadRecord(NPStream* stream, int32 kind, int32 requestId)
    : kind(kind), requestId(requestId), stream(stream) {
    InitializeCriticalSection(&lock);
}

DownloadRecord::~DownloadRecord() {
    if (file) {
        fclose(file);
        file = nullptr;
    }
    // A file that is already gone, or cannot be removed, is passed over.
    if (path[0] && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) remove(path);
    DeleteCriticalSection(&lock);
}
