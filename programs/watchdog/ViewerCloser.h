// Finds the viewers whose plug-in window no longer exists and ends them:
// each is asked to close and terminated when it has not ended in time.
#pragma once

#include <windows.h>

// Time a viewer has to end after WM_CLOSE before it is terminated.
const DWORD VIEWER_GRACE_MS = 1000;
// Exit code given to a viewer that had to be terminated.
const UINT TERMINATED_VIEWER_EXIT_CODE = 0;

// Posts WM_CLOSE to the control window of every viewer whose plug-in window
// is gone, waits up to VIEWER_GRACE_MS for those viewers to end and
// terminates the ones still running. Returns the number of viewers closed.
int closeOrphanedViewers();
