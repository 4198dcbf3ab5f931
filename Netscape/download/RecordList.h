// A singly linked list of download records that owns them, with ids that are
// never given twice within one list.
#pragma once

#include "DownloadRecord.h"

class RecordList {
  public:
    RecordList() = default;
    // Destroys every record still in the list.
    virtual ~RecordList();

    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;

    // Takes the record in front and answers its id: 1 for the first record
    // ever added, then 2, 3, ...
    int32 add(DownloadRecord* record);
    // Takes the record in front under id, which must lie above every id
    // given so far (an id claimed for the session may skip some); answers id.
    int32 addAs(DownloadRecord* record, int32 id);
    // The record with that id, or null; it stays in the list.
    DownloadRecord* find(int32 id) const;
    // Takes the record with that id out and hands it to the caller, or null.
    DownloadRecord* unlink(int32 id);
    // Takes in front a record that another list gave up, keeping its id.
    void adopt(DownloadRecord* record);
    // Whether that very record is in the list.
    bool holds(const void* record) const;
    // Takes that very record out, keeping its id; false when it is not in the list.
    bool remove(const DownloadRecord* record);
    // The record whose request has that token, or null.
    DownloadRecord* withToken(uint32 token) const;

    DownloadRecord* head = nullptr; // the newest record
    int32 count = 0;                // the last id given: ids only grow
};
