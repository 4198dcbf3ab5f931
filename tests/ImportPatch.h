// Redirects one import of this test program (the library's code is linked
// into it) to a replacement while the patch lives, so that tests can count
// what the library asks of the system.
#pragma once

#include <windows.h>

class ImportPatch {
  public:
    ImportPatch(const char* dll, const char* function, void* replacement);
    ~ImportPatch();
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    // The function the import led to before the patch; null when this
    // program does not import it.
    void* original = nullptr;

  private:
    void** slot = nullptr;
};

// The import address slot of this program for dll's function, or null.
void** importSlot(const char* dll, const char* function);
void writeSlot(void** slot, void* value);
