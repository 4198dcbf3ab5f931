#include "DownloadRecord.h"

#include <cstdio>

DownloadRecord::DownloadRecord(NPStream* stream, int32 kind, int32 requestId)
    : kind(kind), requestId(requestId), stream(stream), state(stream ? RECORD_STREAMING : RECORD_ASKED) {
    InitializeCriticalSection(&lock);
}

DownloadRecord::~DownloadRecord() {
    delete[] heldUrl;
    discardFile();
    DeleteCriticalSection(&lock);
}

void DownloadRecord::discardFile() {
    RecordLock hold(*this);
    closeFile();
    // A file that is already gone, or cannot be removed, is passed over.
    if (path[0] && GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) DeleteFileA(path);
    path[0] = '\0';
}

RecordState DownloadRecord::advance(RecordEvent event) {
    switch (state) {
    case RECORD_ASKED:
        if (event == EVENT_STREAM_OPENED) state = RECORD_STREAMING;
        if (event == EVENT_STREAM_REFUSED || event == EVENT_REQUEST_OVER) state = RECORD_FINISHED;
        // Let go of before any stream came: the browser still answers the request.
        if (event == EVENT_RELEASED) state = RECORD_AWAITING_BROWSER;
        break;
    case RECORD_STREAMING:
        if (event == EVENT_STREAM_ENDED) state = RECORD_FINISHED;
        // The stream is ended at once; the browser reports the end, at once or later.
        if (event == EVENT_RELEASED) state = RECORD_AWAITING_BROWSER;
        // A notice before the stream's end changes nothing: the end still comes.
        break;
    case RECORD_FINISHED:
        if (event == EVENT_RELEASED) state = RECORD_GIVEN_UP;
        break;
    case RECORD_AWAITING_BROWSER:
        // The browser's last word: the end of the stream, a refused stream,
        // or the notice of a request that never had a stream.
        if (event == EVENT_STREAM_ENDED || event == EVENT_STREAM_REFUSED) state = RECORD_GIVEN_UP;
        if (event == EVENT_REQUEST_OVER && !stream) state = RECORD_GIVEN_UP;
        break;
    case RECORD_GIVEN_UP:
        break;
    }
    return state;
}

bool DownloadRecord::createFile(const char* name) {
    snprintf(path, sizeof path, "%s", name);
    // CREATE_NEW: a file that appeared since the name was chosen is never truncated.
    HANDLE created = CreateFileA(name, GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
        // Not ours: the destructor must not delete it.
        path[0] = '\0';
        return false;
    }
    file = created;
    return true;
}

void DownloadRecord::closeFile() {
    if (!file) return;
    CloseHandle(file);
    file = nullptr;
}

namespace {

// Moves the file's pointer to offset. An offset given in an OVERLAPPED would
// do the same within the read or write, but under Wine such a call costs
// several times a plain one (about 50 against 13 us for 64 KiB).
bool seekTo(HANDLE file, uint32 offset) {
    LARGE_INTEGER position;
    position.QuadPart = offset;
    return SetFilePointerEx(file, position, nullptr, FILE_BEGIN) != 0;
}

} // namespace

void DownloadRecord::append(const void* bytes, uint32 len) {
    RecordLock hold(*this);
    written += len;
    if (!file || !len) return;
    // Each piece lands right after what the file holds, wherever a read left off.
    DWORD done = 0;
    if (seekTo(file, stored) && WriteFile(file, bytes, len, &done, nullptr)) stored += done;
}

uint32 DownloadRecord::readAt(uint32 offset, void* into, uint32 size) {
    RecordLock hold(*this);
    if (!file || !size) return 0;
    DWORD done = 0;
    return seekTo(file, offset) && ReadFile(file, into, size, &done, nullptr) ? done : 0;
}
