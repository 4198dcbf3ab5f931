// Read ids that no other embed of the session holds at the same time. The
// viewer names a block read's shared section "URLRead:<id>" in the session's
// namespace, which every embed of every browser of the session shares (two
// embeds on a page, two browsers, a 32-bit and a 64-bit plug-in), so an id
// must be free across all of them while its read lives.
#pragma once

#include <windows.h>

#include "../plugin/npapi.h"

// Claims the first read id above after that no embed of the session holds
// and whose section no viewer still holds, and answers it; 0 when none can be
// had. claim receives the handle that holds the id for the session: the id is
// free again for other embeds once it is closed.
int32 claimReadId(int32 after, HANDLE* claim);
