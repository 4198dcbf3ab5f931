// The product's settings in the registry, under HKEY_LOCAL_MACHINE.
#pragma once

#include <windows.h>

// Fills buffer (size characters) with the string value of the subkey of the
// product's key, or with defaultText when the key or value is missing, is
// not a string, or does not fit with its terminator. An expandable string
// (REG_EXPAND_SZ) is given with its environment variables expanded.
void readPreference(const char* subkey, const char* valueName, const char* defaultText, char* buffer,
                    DWORD size);
