// The viewer's downloads through the browser: whole files fetched into temp
// files, and URLs read piecewise while they arrive.
#include <cstdlib>
#include <cstring>
#include <new>

#include "../instance/PluginInstance.h"
#include "../plugin/browser.h"
#include "../viewer/Atoms.h"
#include "../viewer/protocol.h"

namespace {

// The viewer is told of a fetch that cannot even be asked for: the reason
// code is always 2.
const WPARAM FETCH_FAILED_REASON = 2;

bool requestRefused(NPError answer) {
    return (static_cast<uint16>(answer)) != NPERR_NO_ERROR;
}

// Tells the viewer, when one is known, of a fetch that cannot even be asked
// for; with no viewer window the notice would become a message of the
// browser's own thread.
void postFetchFailed(HWND viewerWindow, LPARAM requestId) {
    if (viewerWindow) PostMessageA(viewerWindow, VWM_FETCH_FAILED, FETCH_FAILED_REASON, requestId);
}

} // namespace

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
    int32 id = fetches.add(record);
    if (requestRefused(NPN_GetURLNotify(npp, url, nullptr, record))) {
        record->requestOver = 1;
        postFetchFailed(viewerWindow, lParam);
    }
    return id;
}

LRESULT PluginInstance::onCancelFetch(UINT, WPARAM, LPARAM lParam, BOOL&) {
    // Out of the list first: a stream end the browser reports at once finds
    // nothing to finish.
    DownloadRecord* record = fetches.unlink(static_cast<int32>(lParam));
    if (!record) return 0;
    if (record->stream) NPN_DestroyStream(npp, record->stream, NPRES_USER_BREAK);
    delete record;
    return 0;
}

LRESULT PluginInstance::onUrlReadOpen(UINT, WPARAM wParam, LPARAM, BOOL&) {
    char url[ATOM_NAME_SIZE];
    readAtomName(atomOf(static_cast<DWORD>(wParam)), url);
    DownloadRecord* record = new (std::nothrow) DownloadRecord(nullptr, KIND_URL_READ, 0);
    if (!record) return 0; // no read id: ids count from 1
    record->closeAtEnd = 0;
    int32 id = reads.add(record);
    // A refused request leaves a read that never receives data.
    if (requestRefused(NPN_GetURLNotify(npp, url, nullptr, record))) record->requestOver = 1;
    return id;
}

LRESULT PluginInstance::onUrlReadClose(UINT, WPARAM, LPARAM lParam, BOOL&) {
    DownloadRecord* record = reads.unlink(static_cast<int32>(lParam));
    if (!record) return -1;
    // Kept findable while its stream is ended, which the browser may report
    // at once (the stream's end then marks it finished).
    closedReads.adopt(record);
    if (record->stream) NPN_DestroyStream(npp, record->stream, NPRES_USER_BREAK);
    if (record->finished || (record->requestOver && !record->stream))
        delete closedReads.unlink(record->id);
    else
        record->closeAtEnd = 1; // destroyed when its stream ends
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
    uint32 size = numbers[0] * numbers[1];
    if (size == 0) return 0;
    DownloadRecord* record = reads.find(static_cast<int32>(numbers[2]));
    return record ? record->readBlock(size, numbers[2]) : 0;
}

LRESULT PluginInstance::onUrlReadByte(UINT, WPARAM, LPARAM lParam, BOOL&) {
    DownloadRecord* record = reads.find(static_cast<int32>(lParam));
    return record ? record->readByte() : -1;
}
