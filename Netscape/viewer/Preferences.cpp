#include "Preferences.h"

#include <cstdio>
#include <cstring>

#include "programs.h"

namespace {

const int KEY_PATH_SIZE = 256;
// Room for any stored text a preference may be read from.
const DWORD PREFERENCE_TEXT_SIZE = 1024;

class RegistryKey {
  public:
    RegistryKey(HKEY parent, const char* path) {
        if (RegOpenKeyExA(parent, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) key = nullptr;
    }
    ~RegistryKey() {
        if (key) RegCloseKey(key);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    operator HKEY() const { return key; }

  private:
    HKEY key = nullptr;
};

// Reads the string value into buffer; false unless it is a string whose
// terminator lies within the bytes read. An expandable string (REG_EXPAND_SZ,
// as installers write folders such as "%ProgramFiles%\...") is given with its
// environment variables expanded, and must fit expanded.
bool readString(HKEY key, const char* valueName, char* buffer, DWORD size) {
    char stored[PREFERENCE_TEXT_SIZE];
    DWORD type = 0, length = sizeof stored;
    if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(stored), &length) !=
        ERROR_SUCCESS)
        return false;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
    if (length == 0 || memchr(stored, '\0', length) == nullptr) return false;
    if (type == REG_SZ) {
        if (strlen(stored) >= size) return false;
        memcpy(buffer, stored, strlen(stored) + 1);
        return true;
    }
    DWORD expanded = ExpandEnvironmentStringsA(stored, buffer, size);
    return expanded > 0 && expanded <= size;
}

} // namespace

void readPreference(const char* subkey, const char* valueName, const char* defaultText, char* buffer,
                    DWORD size) {
    char path[KEY_PATH_SIZE];
    int length = snprintf(path, sizeof path, "%s\\%s", PRODUCT_REGISTRY_KEY, subkey);
    if (length > 0 && length < KEY_PATH_SIZE) {
        RegistryKey key(HKEY_LOCAL_MACHINE, path);
        if (key && readString(key, valueName, buffer, size)) return;
    }
    snprintf(buffer, size, "%s", defaultText);
}
