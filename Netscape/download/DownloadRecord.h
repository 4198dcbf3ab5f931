// One download: the browser stream that feeds it, the temp file that holds
// its bytes, how far the viewer has read them and whether the stream is over.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "../plugin/npapi.h"

enum RecordKind : int32 {
    KIND_WORLD = 0,      // the page's world file, held in PluginInstance::worldRecord
    KIND_URL_READ = 1,   // a URL the viewer reads piecewise, held in PluginInstance::reads
    KIND_FILE_FETCH = 3, // a file the viewer has fetched whole, held in PluginInstance::fetches
};

// Paths and URLs of the plug-in fit buffers of this size.
const int PATH_BUFFER_SIZE = 260;

// The notifyData of a world that a script asked for; a stream whose
// notifyData is null or this value is a world stream, any other value is the
// record of a viewer's request.
const intptr_t NOTIFY_WORLD = -1;
inline bool isWorldNotify(const void* notifyData) {
    return !notifyData || reinterpret_cast<intptr_t>(notifyData) == NOTIFY_WORLD;
}

// Base of every record in a RecordList.
class ListNode {
  public:
    virtual ~ListNode() {}

    ListNode* next = nullptr; // the next node while in a list
    int32 id = 0;             // given by RecordList::add
};

class DownloadRecord : public ListNode {
  public:
    DownloadRecord(NPStream* stream, int32 kind, int32 requestId);
    // Closes the temp file and deletes it.
    ~DownloadRecord() override;

    DownloadRecord(const DownloadRecord&) = delete;
    DownloadRecord& operator=(const DownloadRecord&) = delete;

    uint32 written = 0; // bytes handed to the temp file so far
    int32 kind;
    int32 requestId;  // the viewer's number for a file fetch, else 0
    NPStream* stream; // the feeding stream while it is open
    FILE* file = nullptr;
    char path[PATH_BUFFER_SIZE] = {};
    int32 closeAtEnd = 1;  // close the file when the stream ends; a read is then also destroyed
    uint32 readOffset = 0; // bytes already served to the viewer
    int32 finished = 0;    // the stream has ended, or the request has failed
    int32 requestOver = 0; // the browser has refused or ended the request: no stream will come
    CRITICAL_SECTION lock; // serialises appends to the file and read-backs from it

    // Copies up to size unread bytes into the start of the shared section
    // "URLRead:<section in hex>" and answers how many; 0 at the end of the
    // data, -1 while the stream runs and nothing new has arrived.
    int32 readBlock(uint32 size, uint32 section);
    // Answers the next unread byte (0 to 255); -1 at the end of the data or
    // without a file, -2 while the stream runs and nothing new has arrived.
    int32 readByte();
};

// Holds a record's lock for the life of the scope.
class RecordLock {
  public:
    explicit RecordLock(DownloadRecord& record) : section(record.lock) { EnterCriticalSection(&section); }
    ~RecordLock() { LeaveCriticalSection(&section); }
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;

  private:
    CRITICAL_SECTION& section;
};
