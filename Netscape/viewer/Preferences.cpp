#include "Preferences.h"

#include <cstdio>
#include <cstring>

#include "programs.h"

namespace {

const int KEY_PATH_SIZE = 256;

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
// terminator lies within the bytes read.
bool readString(HKEY key, const char* valueName, char* buffer, DWORD size) {
    DWORD type = 0, length = size;
    if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &length) !=
        ERROR_SUCCESS)
        return false;
    if (type != REG_SZ) return false;
    return length > 0 && length <= size && memchr(buffer, '\0', length) != nullptr;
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
