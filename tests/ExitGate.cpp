#include "ExitGate.h"

#include <tlhelp32.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The longest the exit waits; an upper bound, never a measure.
const DWORD EXIT_PATIENCE_MS = 10000;

SRWLOCK startedLock = SRWLOCK_INIT;
std::vector<DWORD>* started; // the threads that reached the callback and have not ended

// Called on each new thread before its own code, once the thread runs, and on
// each thread that ends normally.
void NTAPI onThread(PVOID, DWORD reason, PVOID) {
    if (reason != DLL_THREAD_ATTACH && reason != DLL_THREAD_DETACH) return;
    DWORD id = GetCurrentThreadId();
    AcquireSRWLockExclusive(&startedLock);
    if (!started) started = new std::vector<DWORD>;
    if (reason == DLL_THREAD_ATTACH)
        started->push_back(id);
    else
        started->erase(std::remove(started->begin(), started->end(), id), started->end());
    ReleaseSRWLockExclusive(&startedLock);
}

bool hasStarted(DWORD id) {
    AcquireSRWLockShared(&startedLock);
    bool found = started && std::find(started->begin(), started->end(), id) != started->end();
    ReleaseSRWLockShared(&startedLock);
    return found;
}

// A thread whose object is signalled has ended, whether or not it started.
bool hasEnded(DWORD id) {
    HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, id);
    if (!thread) return true; // gone already
    bool ended = WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended;
}

void waitForThreadsToStart() {
    DWORD begin = GetTickCount();
    while (!threadsYetToStart().empty() && GetTickCount() - begin < EXIT_PATIENCE_MS)
        Sleep(1);
}

// Among the program's thread callbacks, which the loader calls as it calls a
// DLL's entry point.
__attribute__((section(".CRT$XLT"), used)) PIMAGE_TLS_CALLBACK exitGateCallback = onThread;

[[maybe_unused]] const int registered = atexit(waitForThreadsToStart);

} // namespace

std::vector<DWORD> threadsYetToStart() {
    std::vector<DWORD> waiting;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return waiting;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    DWORD process = GetCurrentProcessId(), self = GetCurrentThreadId();
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != process || entry.th32ThreadID == self) continue;
        if (!hasStarted(entry.th32ThreadID) && !hasEnded(entry.th32ThreadID))
            waiting.push_back(entry.th32ThreadID);
    }
    CloseHandle(snapshot);
    return waiting;
}
