// Reading and sending WM_COPYDATA records. Readers never look past cbData,
// whatever the sender claims the record holds.
#pragma once

#include <windows.h>

#include <cstring>

#include "protocol.h"

// Copies the record at data into record when cbData covers its whole layout;
// false (record untouched) for a shorter record or one without data.
template <typename Record> bool readRecord(const COPYDATASTRUCT* data, Record& record) {
    if (!data || !data->lpData || data->cbData < sizeof(Record)) return false;
    memcpy(&record, data->lpData, sizeof(Record));
    return true;
}

// Reads a link record: the URL, then the target frame name right after the
// URL's terminator. Both buffers (LINK_URL_SIZE and LINK_TARGET_SIZE
// characters) are cleared first; a string too long for its buffer, or without
// its terminator inside cbData, leaves its buffer empty.
void readLinkRecord(const COPYDATASTRUCT* data, char* url, char* target);

// Sends a record of that kind to the viewer's window, from the plug-in window.
LRESULT sendRecord(HWND viewer, HWND pluginWindow, ULONG_PTR kind, const void* record, DWORD size);
