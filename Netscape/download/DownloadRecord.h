// One download: the browser stream that feeds it, the temp file that holds
// its bytes, how far the viewer has read them and where its life stands.
#pragma once

#include <windows.h>

#include <cstdint>

#include "../plugin/npapi.h"

enum RecordKind : int32 {
    KIND_WORLD = 0,      // the page's world file, held in PluginInstance::worldRecord
    KIND_URL_READ = 1,   // a URL the viewer reads piecewise, held in PluginInstance::reads
    KIND_FILE_FETCH = 3, // a file the viewer has fetched whole, held in PluginInstance::fetches
    KIND_POLICY = 5,     // a site's policy file, held in PluginInstance::policies
};

// Where a record's life stands. Every change goes through
// DownloadRecord::advance, which holds the whole table of transitions.
enum RecordState : int32 {
    RECORD_ASKED,            // asked of the browser; no stream has come yet
    RECORD_STREAMING,        // a stream feeds the temp file
    RECORD_FINISHED,         // the stream has ended or the request has failed: no more data comes
    RECORD_AWAITING_BROWSER, // let go of, its file gone, while the browser still owes its stream's end or its
                             // notice
    RECORD_GIVEN_UP,         // nothing is waited for any more: the record is destroyed now
};

// What can happen to a record.
enum RecordEvent : int32 {
    EVENT_STREAM_OPENED,  // NPP_NewStream took a stream for it
    EVENT_STREAM_REFUSED, // NPP_NewStream refused the stream that came for it
    EVENT_STREAM_ENDED,   // NPP_DestroyStream ended its stream
    EVENT_REQUEST_OVER,   // the browser refused the request at once or sent its notice
    EVENT_RELEASED,       // its owner let it go: the viewer's cancel or close, the world given up
};

// Paths and URLs of the plug-in fit buffers of this size.
const int PATH_BUFFER_SIZE = 260;

// The notifyData of a world that a script asked for; a stream whose
// notifyData is null or this value is a world stream. Any other value is the
// token of a viewer's request.
const intptr_t NOTIFY_WORLD = -1;
inline bool isWorldNotify(const void* notifyData) {
    return !notifyData || reinterpret_cast<intptr_t>(notifyData) == NOTIFY_WORLD;
}

// Pieces smaller than this are gathered in memory and written in one call
// once this many bytes have come; larger pieces go to the file as they come.
const uint32 GATHER_BYTES = 512 * 1024;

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

    // Moves the record on by the event and answers its new state. An event
    // that means nothing in the current state leaves it as it is.
    RecordState advance(RecordEvent event);
    // The stream has ended, or the request has failed: what arrived is all there is.
    bool finished() const { return state == RECORD_FINISHED; }
    // The notifyData the browser knows this record's request by.
    void* notifyData() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(token)); }

    // Creates the temp file name and keeps it in path, never over an existing
    // file; false, with path empty, when the file exists or cannot be made.
    bool createFile(const char* name);
    // Writes what is gathered to the file, then closes it.
    void closeFile();
    // Closes the temp file and deletes it: nothing will read it any more.
    void discardFile();
    // Appends len bytes under the lock; written grows by len whether or not
    // the file takes them all, stored by what it took. Small pieces are
    // gathered in memory and reach the file in large writes. A last piece
    // (one that completes the length the stream announced) goes to the
    // file at once, after what is gathered: no piece follows to share its write.
    void append(const void* bytes, uint32 len, bool last = false);
    // Writes what is gathered to the file, so that the file holds every
    // byte handed over (as far as it takes them).
    void flush();
    // The stream is over: what is gathered goes to the file and its room is
    // given back. Before the file's length is judged, and before the file is
    // handed to the viewer or a read is served from it alone.
    void settle();

    uint32 written = 0; // bytes handed to the temp file so far
    int32 kind;
    int32 requestId;       // the viewer's number for a file fetch, else 0
    NPStream* stream;      // the feeding stream while it is open
    HANDLE file = nullptr; // the open temp file, or null
    char path[PATH_BUFFER_SIZE] = {};
    int32 closeAtEnd = 1;  // close the file when the stream ends (a read keeps it open to be read)
    uint32 readOffset = 0; // bytes already served to the viewer
    uint32 stored = 0;     // bytes the temp file holds; what is gathered comes after them
    uint32 token = 0;      // the request's identity towards the browser: never given twice by an instance
    // The absolute URL of a request held back until a site's policy is
    // read (null once asked of the browser), or the exact URL a policy
    // record must come from. Owned by the record.
    char* heldUrl = nullptr;
    HANDLE idClaim = nullptr; // holds a read's id for the session (see ReadIds.h); closed with the record
    RecordState state;
    CRITICAL_SECTION lock; // serialises appends to the file and read-backs from it

    // Copies unread bytes into the start of the viewer's shared section
    // "URLRead:<section in hex>": at most requested, at most what the section
    // holds. Answers how many; 0 at the end of the data or when the viewer
    // holds no such section, -1 while the stream runs and nothing new has arrived.
    int32 readBlock(uint64_t requested, uint32 section);
    // Answers the next unread byte (0 to 255); -1 at the end of the data or
    // without a file, -2 while the stream runs and nothing new has arrived.
    int32 readByte();

    // Reads up to size bytes at offset under the lock, from the file and
    // from what is gathered after it; answers how many.
    uint32 readAt(uint32 offset, void* into, uint32 size);

  private:
    // Writes size bytes at the file's end; answers how many it took.
    uint32 writeOut(const void* bytes, uint32 size);

    char* gathered = nullptr;  // the pieces not yet written, in order, after the file's bytes
    uint32 gatheredBytes = 0;  // how many of them
    uint32 gatherCapacity = 0; // the room of gathered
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
