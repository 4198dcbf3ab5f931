#include "FetchNotices.h"

#include "../viewer/Atoms.h"
#include "../viewer/protocol.h"

namespace {

// The reason code of every VWM_FETCH_FAILED.
const WPARAM FETCH_FAILED_REASON = 2;

} // namespace

void postFetchFailed(HWND viewerWindow, LPARAM requestId) {
    if (viewerWindow) PostMessageA(viewerWindow, VWM_FETCH_FAILED, FETCH_FAILED_REASON, requestId);
}

void tellFetchOutcome(HWND viewerWindow, const DownloadRecord& fetch, bool complete) {
    if (!complete) {
        postFetchFailed(viewerWindow, fetch.requestId);
        return;
    }
    // The atom is added only for a notice that can go out.
    if (!viewerWindow) return;
    ATOM atom = noticeAtom(fetch.path);
    postNotice(viewerWindow, VWM_FETCH_DONE, atom, fetch.requestId, atom);
}
