#include "RecordList.h"

namespace {

DownloadRecord* following(const DownloadRecord* record) {
    return static_cast<DownloadRecord*>(record->next);
}

} // namespace

RecordList::~RecordList() {
    DownloadRecord* record = head;
    while (record) {
        DownloadRecord* next = following(record);
        delete record;
        record = next;
    }
    head = nullptr;
}

int32 RecordList::add(DownloadRecord* record) {
    return addAs(record, count + 1);
}

int32 RecordList::addAs(DownloadRecord* record, int32 id) {
    record->next = head;
    head = record;
    record->id = count = id;
    return id;
}

void RecordList::adopt(DownloadRecord* record) {
    record->next = head;
    head = record;
}

DownloadRecord* RecordList::find(int32 id) const {
    for (DownloadRecord* record = head; record; record = following(record))
        if (record->id == id) return record;
    return nullptr;
}

DownloadRecord* RecordList::unlink(int32 id) {
    for (DownloadRecord* record = head; record; record = following(record))
        if (record->id == id) return remove(record) ? record : nullptr;
    return nullptr;
}

bool RecordList::remove(const DownloadRecord* record) {
    DownloadRecord* previous = nullptr;
    for (DownloadRecord* candidate = head; candidate;
         previous = candidate, candidate = following(candidate)) {
        if (candidate != record) continue;
        if (previous)
            previous->next = candidate->next;
        else
            head = following(candidate);
        candidate->next = nullptr;
        return true;
    }
    return false;
}

DownloadRecord* RecordList::withToken(uint32 token) const {
    for (DownloadRecord* record = head; record; record = following(record))
        if (record->token == token) return record;
    return nullptr;
}

bool RecordList::holds(const void* record) const {
    for (DownloadRecord* candidate = head; candidate; candidate = following(candidate))
        if (candidate == record) return true;
    return false;
}
