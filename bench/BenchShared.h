// What the benchmark and its helper programs agree on: the viewer stand-in's
// command line, the event that says a requested read has been streamed
// whole, the URLs it asks for and the lines of its results file; the bare
// program start's report.
#pragma once

#include <windows.h>

// Set by the benchmark each time it has streamed a read the helper opened,
// to its end: the helper then reads from a finished read.
const char BENCH_READ_READY_EVENT[] = "TavolinBench.ReadReady";

// The site of every page, world and read of the run.
#define BENCH_ORIGIN "http://bench.invalid"

// The helper opens one read of this URL per block-read repetition ...
const char BENCH_BLOCK_URL[] = "http://bench.invalid/block.dat";
// ... and one of this URL for all its byte reads.
const char BENCH_BYTES_URL[] = "http://bench.invalid/bytes.dat";

// The helper's arguments, in this order:
//   <plug-in window> <plain window> <read bytes> <block size> <repetitions>
//   <byte requests> <byte rounds> <baseline file> <results file>
// Windows are decimal handles; the two paths are quoted.
const int BENCH_HELPER_ARGUMENTS = 9;

// Each line of the results file is "<tag> <plug-in seconds> <baseline seconds>"
// or "error <text>".
const char BENCH_TAG_BLOCK[] = "block";
const char BENCH_TAG_BYTE[] = "byte";
// What one block costs call by call: "blockcalls" and BLOCK_CALL_COUNT
// seconds, in the order of BLOCK_CALL_NAMES.
const char BENCH_TAG_BLOCK_CALLS[] = "blockcalls";
const int BLOCK_CALL_COUNT = 7;
const char* const BLOCK_CALL_NAMES[BLOCK_CALL_COUNT] = {"SendMessage round trip",
                                                        "GlobalGetAtomName",
                                                        "OpenFileMapping",
                                                        "MapViewOfFile + VirtualQuery",
                                                        "SetFilePointerEx + ReadFile into the view",
                                                        "UnmapViewOfFile",
                                                        "CloseHandle"};
struct BlockCalls {
    double seconds[BLOCK_CALL_COUNT] = {};
};
const char BENCH_TAG_ERROR[] = "error";

// Sent by bench_start.exe, the bare program start, with its window in
// wParam, to the window its command line names.
const UINT BENCH_BARE_STARTED = WM_APP + 40;

// How long either side waits for the other before giving up.
const DWORD BENCH_WAIT_MS = 120000;
