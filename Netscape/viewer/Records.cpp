#include "Records.h"

namespace {

// The length of the string at text if its terminator lies within limit
// bytes, else -1.
int boundedLength(const char* text, size_t limit) {
    const void* end = memchr(text, '\0', limit);
    return end ? static_cast<int>(static_cast<const char*>(end) - text) : -1;
}

} // namespace

void readLinkRecord(const COPYDATASTRUCT* data, char* url, char* target) {
    memset(url, 0, LINK_URL_SIZE);
    memset(target, 0, LINK_TARGET_SIZE);
    if (!data || !data->lpData) return;
    const char* bytes = static_cast<const char*>(data->lpData);
    size_t size = data->cbData;

    int urlLength = boundedLength(bytes, size);
    if (urlLength < 0) return; // no terminator: no target after it either
    if (urlLength < LINK_URL_SIZE) memcpy(url, bytes, urlLength);

    size_t targetStart = static_cast<size_t>(urlLength) + 1;
    int targetLength = boundedLength(bytes + targetStart, size - targetStart);
    if (targetLength >= 0 && targetLength < LINK_TARGET_SIZE)
        memcpy(target, bytes + targetStart, targetLength);
}

LRESULT sendRecord(HWND viewer, HWND pluginWindow, ULONG_PTR kind, const void* record, DWORD size) {
    COPYDATASTRUCT data;
    data.dwData = kind;
    data.cbData = size;
    data.lpData = const_cast<void*>(record);
    return SendMessageA(viewer, WM_COPYDATA, reinterpret_cast<WPARAM>(pluginWindow),
                        reinterpret_cast<LPARAM>(&data));
}
