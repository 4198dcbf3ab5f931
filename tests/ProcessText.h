// Texts of this test process alone. The global atom table (like the temp
// folder) is shared by every process of the Wine session, and test programs
// run side by side: an atom whose text another program may add or delete
// too cannot show whether our own code let go of it.
#pragma once

#include <windows.h>

#include <string>

inline std::string processText(const char* text) {
    return std::string(text) + " " + std::to_string(GetCurrentProcessId());
}
