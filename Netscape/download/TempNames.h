// Names of the temp files that hold downloads, inside the temp folder (given
// without its trailing backslash).
#pragma once

#include "DownloadRecord.h"

// Candidates tried for a unique name: tav0 to tavfffe.
const unsigned TEMP_NAME_CANDIDATES = 0xFFFF;

// Fills name (PATH_BUFFER_SIZE characters) with the first of
// "<folder>\tav<n hex><extension>" for n = 0, 1, ... below candidates that
// does not exist. When every candidate exists, when the folder is unknown
// (empty) or when a name would not fit, answers false and leaves name empty,
// so that no caller can open, truncate or delete somebody's existing file.
bool findFreeTempName(const char* folder, const char* extension, char* name,
                      unsigned candidates = TEMP_NAME_CANDIDATES);

// Fills name with the world's temp file "<folder>\temp<extension>". Answers
// false, with name empty, when the folder is unknown or the name would not fit.
bool worldTempName(const char* folder, const char* extension, char* name);

// Creates the record's temp file under the first free
// "<folder>\tav<n hex><extension>", searching again when another file takes
// the name between the search and the creation; false when no name is free.
bool createUniqueTempFile(DownloadRecord& record, const char* folder, const char* extension);
