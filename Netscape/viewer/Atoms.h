// The rules for strings that cross to the viewer as global atoms.
#pragma once

#include <windows.h>

#include "protocol.h"

// The atoms of one request that the plug-in sends: added in the order of the
// string arguments before the send, deleted in that same order after it
// returns. A string that cannot be added (longer than 255 characters) travels
// as atom 0.
class RequestAtoms {
  public:
    static const int MAXIMUM = 3;

    explicit RequestAtoms(const char* first, const char* second = nullptr, const char* third = nullptr);
    ~RequestAtoms() { release(); }
    RequestAtoms(const RequestAtoms&) = delete;
    RequestAtoms& operator=(const RequestAtoms&) = delete;

    ATOM operator[](int index) const { return index < count ? atoms[index] : 0; }
    // Deletes the atoms now, first to last; nothing is left for the destructor.
    void release();

  private:
    ATOM atoms[MAXIMUM] = {};
    int count = 0;
};

// Reads an atom's name into buffer (ATOM_NAME_SIZE characters by default).
// An atom whose name cannot be read (0, or no such atom) gives the empty
// string. Answers the length of the text.
int readAtomName(ATOM atom, char* buffer, int size = ATOM_NAME_SIZE);

// An atom for a notice the plug-in posts: the viewer deletes it, the plug-in
// never does. 0 when the text cannot be added.
ATOM noticeAtom(const char* text);

// Posts a notice to the viewer's window; atom is the notice's own atom (from
// noticeAtom, or 0), which becomes the receiver's once the notice is posted.
// Without a window nothing is posted: a null window would make the notice a
// message of the browser's own thread. When the notice cannot be posted (no
// window, or a handle that names no window), nobody will ever delete the
// atom, so it is deleted here. Answers whether the notice went out.
bool postNotice(HWND window, UINT message, WPARAM wParam, LPARAM lParam, ATOM atom);

// The atom carried in the low word of a message parameter.
inline ATOM atomOf(DWORD parameter) {
    return static_cast<ATOM>(parameter & 0xFFFF);
}
