// The viewer's downloads through the browser: whole files fetched into temp
// files, and URLs read piecewise while they arrive.
#include <cstdlib>
#include <cstring>
#include <new>

#include "../instance/InstanceGuard.h"
#include "../instance/PluginInstance.h"
#include "../plugin/browser.h"
#include "../viewer/Atoms.h"
#include "../viewer/protocol.h"
#include "FetchNotices.h"
#include "ReadIds.h"

LRESULT PluginInstance::onFetchFile(UINT, WPARAM wParam, LPARAM lParam, BOOL&) {
    char url[ATOM_NAME_SIZE];
    readAtomName(atomOf(static_cast<DWORD>(wParam)), url);
    DownloadRecord* record =
        new (std::nothrow) DownloadRecord(nullptr, KIND_FILE_FETCH, static_cast<int32>(lParam));
    if (!record) {
        // No fetch id: the viewer hears of the failure as of a refusal.
        postFetchFailed(viewerWindow, lParam);
        return 0;
    }
    return requestForViewer(fetches, record, url);
}

LRESULT PluginInstance::onCancelFetch(UINT, WPARAM, LPARAM lParam, BOOL&) {
    // Out of the list first: a stream end the browser reports at once finds
    // nothing to finish.
    if (DownloadRecord* record = fetches.unlink(static_cast<int32>(lParam))) advanceRecord(record, EVENT_RELEASED);
    return 0;
}

LRESULT PluginInstance::onUrlReadOpen(UINT, WPARAM wParam, LPARAM, BOOL&) {
    char url[ATOM_NAME_SIZE];
    readAtomName(atomOf(static_cast<DWORD>(wParam)), url);
    DownloadRecord* record = new (std::nothrow) DownloadRecord(nullptr, KIND_URL_READ, 0);
    if (!record) return 0; // no read id: ids count from 1
    // The id names the viewer's section in the session's namespace: it is
    // claimed for the session, so no other embed's viewer reads these bytes.
    int32 id = claimReadId(reads.count, &record->idClaim);
    if (!id) {
        delete record;
        return 0;
    }
    record->closeAtEnd = 0;
    return requestForViewer(reads, record, url, id);
}

LRESULT PluginInstance::onUrlReadClose(UINT, WPARAM, LPARAM lParam, BOOL&) {
    DownloadRecord* record = reads.unlink(static_cast<int32>(lParam));
    if (!record) return -1;
    // Destroyed at once when finished, else when the browser has had its last word.
    advanceRecord(record, EVENT_RELEASED);
    return 0;
}

LRESULT PluginInstance::onUrlReadBlock(UINT, WPARAM, LPARAM lParam, BOOL&) {
    // "size count id": numbers in decimal, 0x hexadecimal or 0 octal, split
    // at runs of blanks; a missing number counts as 0.
    char text[ATOM_NAME_SIZE];
    readAtomName(atomOf(static_cast<DWORD>(lParam)), text);
    uint32 numbers[3] = {0, 0, 0};
    int count = 0;
    for (char* token = strtok(text, " "); token && count < 3; token = strtok(nullptr, " "))
        numbers[count++] = static_cast<uint32>(strtoul(token, nullptr, 0));
    // Formed wide: a product past 32 bits is not taken for its low bits.
    uint64_t size = static_cast<uint64_t>(numbers[0]) * numbers[1];
    if (size == 0) return 0;
    DownloadRecord* record = reads.find(static_cast<int32>(numbers[2]));
    return record ? record->readBlock(size, numbers[2]) : 0;
}

LRESULT PluginInstance::onUrlReadByte(UINT, WPARAM, LPARAM lParam, BOOL&) {
    DownloadRecord* record = reads.find(static_cast<int32>(lParam));
    return record ? record->readByte() : -1;
}
