#include "Atoms.h"

RequestAtoms::RequestAtoms(const char* first, const char* second, const char* third) {
    const char* texts[MAXIMUM] = {first, second, third};
    for (const char* text : texts) {
        if (!text) break;
        atoms[count++] = GlobalAddAtomA(text);
    }
}

void RequestAtoms::release() {
    for (int i = 0; i < count; ++i)
        if (atoms[i]) GlobalDeleteAtom(atoms[i]);
    count = 0;
}

int readAtomName(ATOM atom, char* buffer, int size) {
    UINT length = atom ? GlobalGetAtomNameA(atom, buffer, size) : 0;
    buffer[length] = '\0';
    return static_cast<int>(length);
}

ATOM noticeAtom(const char* text) {
    return GlobalAddAtomA(text);
}

bool postNotice(HWND window, UINT message, WPARAM wParam, LPARAM lParam, ATOM atom) {
    if (window && PostMessageA(window, message, wParam, lParam)) return true;
    if (atom) GlobalDeleteAtom(atom);
    return false;
}
