// Finds the viewers whose plug-in window no longer exists and ends them:
// each is asked to close and terminated when it has not ended in time. Only
// processes whose image is the installed viewer count as viewers.
#pragma once

#include <windows.h>

#include <string>

// Time a viewer has to end after WM_CLOSE before it is terminated.
const DWORD VIEWER_GRACE_MS = 1000;
// Exit code given to a viewer that had to be terminated: not 0, so that
// nobody takes the end for a viewer's own.
const UINT TERMINATED_VIEWER_EXIT_CODE = 2;
// How long a viewer's control window has to say which plug-in window it serves.
const UINT VIEWER_QUERY_TIMEOUT_MS = 500;

// Posts WM_CLOSE to the control window of every viewer whose plug-in window
// is gone, waits up to VIEWER_GRACE_MS for those viewers to end and
// terminates the ones still running. A viewer is a process whose image is
// viewerImage, the installed TAVOLIN.EXE. Returns the number of viewers closed.
int closeOrphanedViewers(const char* viewerImage);

// Whether two paths name the same file: compared whole and long, case aside.
bool samePath(const char* first, const char* second);
// The image of a process, as a full path; empty when it cannot be read.
std::string processImage(HANDLE process);
// The image of the process that owns window; empty when it cannot be read.
std::string windowImage(HWND window);
