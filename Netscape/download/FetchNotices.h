// What the viewer hears of its fetches: exactly one notice per fetch, the
// path of the complete file or the failure.
#pragma once

#include <windows.h>

#include "DownloadRecord.h"

// Whether an answer of the browser to a request is a refusal (only its low
// 16 bits count).
inline bool requestRefused(NPError answer) {
    return static_cast<uint16>(answer) != NPERR_NO_ERROR;
}

// Posts VWM_FETCH_FAILED with reason 2 and the viewer's request number.
void postFetchFailed(HWND viewerWindow, LPARAM requestId);
// Posts VWM_FETCH_DONE with an atom of the fetch's path when it is complete,
// else VWM_FETCH_FAILED. With no viewer window known nothing is posted: the
// notice would become a message of the browser's own thread.
void tellFetchOutcome(HWND viewerWindow, const DownloadRecord& fetch, bool complete);
