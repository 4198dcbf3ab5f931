// Every test program ends only once each of its threads has started.
//
// Under Wine a process that ends while one of its threads is still starting
// (inside Wine, before any code of the program runs on it) can die of
// SIGSEGV in Wine's own exit, after all its tests have passed. Each test
// program has such a thread: GoogleTest starts a watcher of the main thread
// with the first test, and a program whose tests take a millisecond ends
// before a loaded machine has let the watcher start. So, at exit, the
// program waits until every thread of it has reached this module's thread
// callback (or has ended), for at most a bound.
#pragma once

#include <windows.h>

#include <vector>

// The ids of this process's threads, the calling one left out, that exist
// but have not yet started.
std::vector<DWORD> threadsYetToStart();
