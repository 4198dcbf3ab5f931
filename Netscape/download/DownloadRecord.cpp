#include "DownloadRecord.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

DownloadRecord::DownloadRecord(NPStream* stream, int32 kind, int32 requestId)
    : kind(kind), requestId(requestId), stream(stream), state(stream ? RECORD_STREAMING : RECORD_ASKED) {
    InitializeCriticalSection(&lock);
}

DownloadRecord::~DownloadRecord() {
    delete[] heldUrl;
    discardFile();
    if (idClaim) CloseHandle(idClaim);
    DeleteCriticalSection(&lock);
}

void DownloadRecord::discardFile() {
    RecordLock hold(*this);
    // Nothing will read the file: what is gathered is not written first.
    gatheredBytes = 0;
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
    RecordLock hold(*this);
    settle();
    if (!file) return;
    CloseHandle(file);
    file = nullptr;
}

void DownloadRecord::settle() {
    RecordLock hold(*this);
    flush();
    std::free(gathered);
    gathered = nullptr;
    gatheredBytes = gatherCapacity = 0;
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

namespace {

// Pieces smaller than GATHER_BYTES are gathered: a call to WriteFile that
// extends the file costs a few microseconds of its own whatever its size,
// which for pieces of a few KiB is more than the piece, and for pieces of
// 64 KiB still more than their copy. A room of 512 KiB takes half the calls
// of one of 256 KiB and still lies in the processor's cache when the file
// takes it; one of 2 MiB no longer does, and costs more than it saves.
const uint32 DIRECT_BYTES = GATHER_BYTES;
// The first room taken for gathering; it doubles up to GATHER_BYTES, so that
// a small world never holds more than twice its size.
const uint32 FIRST_GATHER_ROOM = 16 * 1024;

} // namespace

uint32 DownloadRecord::writeOut(const void* bytes, uint32 size) {
    // Each piece lands right after what the file holds, wherever a read left off.
    DWORD done = 0;
    if (!size || !seekTo(file, stored) || !WriteFile(file, bytes, size, &done, nullptr)) return 0;
    stored += done;
    return done;
}

void DownloadRecord::flush() {
    RecordLock hold(*this);
    // What the file does not take is lost, as with a piece written at once.
    if (file && gatheredBytes) writeOut(gathered, gatheredBytes);
    gatheredBytes = 0;
}

void DownloadRecord::append(const void* bytes, uint32 len, bool last) {
    RecordLock hold(*this);
    written += len;
    if (!file || !len) return;
    // A large or last piece, or one that the room cannot take, follows what
    // is gathered. A last piece is not copied into the room first: a small
    // world comes in one piece, which would be copied only to be written.
    bool direct = len >= DIRECT_BYTES || last;
    if (direct || gatheredBytes + static_cast<uint64_t>(len) > GATHER_BYTES) flush();
    if (direct) {
        writeOut(bytes, len);
        return;
    }
    if (gatheredBytes + len > gatherCapacity) {
        uint32 room = gatherCapacity ? gatherCapacity : FIRST_GATHER_ROOM;
        while (room < gatheredBytes + len)
            room *= 2;
        if (room > GATHER_BYTES) room = GATHER_BYTES;
        char* larger = static_cast<char*>(std::realloc(gathered, room));
        if (!larger) {
            // Without room the piece goes to the file at once, after what is gathered.
            flush();
            writeOut(bytes, len);
            return;
        }
        gathered = larger;
        gatherCapacity = room;
    }
    memcpy(gathered + gatheredBytes, bytes, len);
    gatheredBytes += len;
}

uint32 DownloadRecord::readAt(uint32 offset, void* into, uint32 size) {
    RecordLock hold(*this);
    if (!file || !size) return 0;
    uint32 copied = 0;
    if (offset < stored) {
        // The file's part first ...
        uint32 fromFile = stored - offset < size ? stored - offset : size;
        DWORD done = 0;
        if (!seekTo(file, offset) || !ReadFile(file, into, fromFile, &done, nullptr)) return 0;
        copied = done;
        if (done < fromFile) return copied;
    }
    // ... then what is gathered after it, in the order it came.
    uint32 at = offset + copied - stored;
    if (copied < size && at < gatheredBytes) {
        uint32 fromMemory = gatheredBytes - at < size - copied ? gatheredBytes - at : size - copied;
        memcpy(static_cast<char*>(into) + copied, gathered + at, fromMemory);
        copied += fromMemory;
    }
    return copied;
}
