#include "Probes.h"

#include <cstdio>
#include <cstring>
#include <set>

#include "instance/ThunkPool.h"
#include "viewer/protocol.h"

namespace {

volatile LONG faults;
const int KEPT_FAULTS = 8;
char faultTexts[KEPT_FAULTS][64];

LONG CALLBACK countFault(EXCEPTION_POINTERS* pointers) {
    DWORD code = pointers->ExceptionRecord->ExceptionCode;
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
    case EXCEPTION_IN_PAGE_ERROR:
    case STATUS_HEAP_CORRUPTION: {
        LONG index = InterlockedIncrement(&faults) - 1;
        if (index < KEPT_FAULTS)
            snprintf(faultTexts[index], sizeof faultTexts[index], "0x%08lx at %p", code,
                     pointers->ExceptionRecord->ExceptionAddress);
        break;
    }
    default:
        break;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

AtomLedger* ledger;
typedef ATOM(WINAPI* AddAtomFunction)(LPCSTR);
typedef ATOM(WINAPI* DeleteAtomFunction)(ATOM);
typedef BOOL(WINAPI* PostFunction)(HWND, UINT, WPARAM, LPARAM);
// The system's functions, called past the patched imports.
AddAtomFunction realAdd = GlobalAddAtomA;
DeleteAtomFunction realDelete = GlobalDeleteAtom;
PostFunction realPost = PostMessageA;

ATOM WINAPI ledgerAdd(LPCSTR text) {
    ATOM atom = realAdd(text);
    if (atom && ledger) {
        ++ledger->added;
        ++ledger->outstanding[atom];
    }
    return atom;
}

ATOM WINAPI ledgerDelete(ATOM atom) {
    if (ledger && atom) {
        auto found = ledger->outstanding.find(atom);
        if (found == ledger->outstanding.end() || found->second <= 0)
            ++ledger->foreignDeletes;
        else {
            --found->second;
            ++ledger->deleted;
        }
    }
    return realDelete(atom);
}

// The atom a notice carries, or 0 for any other message.
ATOM noticeAtomOf(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == VWM_FETCH_DONE) return static_cast<ATOM>(wParam & 0xFFFF);
    if (message == VWM_WORLD_URL || message == VWM_BASE_URL) return static_cast<ATOM>(lParam & 0xFFFF);
    return 0;
}

BOOL WINAPI ledgerPost(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    BOOL posted = realPost(window, message, wParam, lParam);
    ATOM atom = ledger ? noticeAtomOf(message, wParam, lParam) : 0;
    if (!atom && ledger && !window && noticeAtomOf(message, 1, 1)) ++ledger->noticesToNoWindow;
    if (!atom) return posted;
    if (!window) {
        ++ledger->noticesToNoWindow;
    } else if (!posted) {
        ++ledger->noticesRefused;
    } else {
        auto found = ledger->outstanding.find(atom);
        if (found != ledger->outstanding.end() && found->second > 0) {
            --found->second;
            ++ledger->handedOver;
        }
    }
    return posted;
}

} // namespace

FaultCounter::FaultCounter() : handler(AddVectoredExceptionHandler(1, countFault)) {
    faults = 0;
}

FaultCounter::~FaultCounter() {
    RemoveVectoredExceptionHandler(handler);
}

long FaultCounter::count() const {
    return faults;
}

std::vector<std::string> FaultCounter::firstFaults() const {
    std::vector<std::string> texts;
    for (LONG i = 0; i < faults && i < KEPT_FAULTS; ++i)
        texts.push_back(faultTexts[i]);
    return texts;
}

AtomLedger::AtomLedger()
    : add("kernel32.dll", "GlobalAddAtomA", reinterpret_cast<void*>(ledgerAdd)),
      remove("kernel32.dll", "GlobalDeleteAtom", reinterpret_cast<void*>(ledgerDelete)),
      post("user32.dll", "PostMessageA", reinterpret_cast<void*>(ledgerPost)) {
    if (add.original) realAdd = reinterpret_cast<AddAtomFunction>(add.original);
    if (remove.original) realDelete = reinterpret_cast<DeleteAtomFunction>(remove.original);
    if (post.original) realPost = reinterpret_cast<PostFunction>(post.original);
    ledger = this;
}

AtomLedger::~AtomLedger() {
    ledger = nullptr;
}

ATOM AtomLedger::viewerAdd(const char* text) {
    return realAdd(text);
}

void AtomLedger::viewerDelete(ATOM atom) {
    realDelete(atom);
}

std::map<ATOM, long> AtomLedger::leaked() const {
    std::map<ATOM, long> left;
    for (const auto& entry : outstanding)
        if (entry.second > 0) left[entry.first] = entry.second;
    return left;
}

std::set<ULONG_PTR> openHandles() {
    std::set<ULONG_PTR> handles;
    DWORD flags;
    for (ULONG_PTR value = 4; value < 0x10000; value += 4)
        if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) handles.insert(value);
    return handles;
}

std::string describeHandle(ULONG_PTR value) {
    // NtQueryObject: class 1 is the object's name, class 2 its type.
    typedef LONG(WINAPI * QueryObject)(HANDLE, int, void*, ULONG, ULONG*);
    QueryObject query = reinterpret_cast<QueryObject>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryObject")));
    char text[160];
    snprintf(text, sizeof text, "0x%lx", static_cast<unsigned long>(value));
    std::string description = text;
    for (int informationClass : {2, 1}) {
        // A counted UTF-16 string at the start of the answer: length in bytes, then the text's address.
        struct Counted {
            USHORT length, maximum;
            const wchar_t* text;
        };
        alignas(8) unsigned char buffer[2048] = {};
        ULONG got = 0;
        if (!query ||
            query(reinterpret_cast<HANDLE>(value), informationClass, buffer, sizeof buffer, &got) != 0)
            continue;
        const Counted* name = reinterpret_cast<const Counted*>(buffer);
        description += ' ';
        for (int i = 0; name->text && i < name->length / 2; ++i)
            description += static_cast<char>(name->text[i] < 128 ? name->text[i] : '?');
    }
    return description;
}

bool procedureLeadsHome(HWND window, WNDPROC home, const std::map<HWND, WNDPROC>& partyPrevious,
                        WNDPROC party, std::string& reason) {
    char text[128];
    WNDPROC procedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(window, GWLP_WNDPROC));
    for (int hop = 0; hop < 256; ++hop) {
        if (procedure == home) return true;
        if (procedure == party) {
            auto found = partyPrevious.find(window);
            if (found == partyPrevious.end()) {
                reason = "another party's procedure without its former one";
                return false;
            }
            procedure = found->second;
            continue;
        }
        // An entry: "mov dword [esp+4], object; jmp" (x86) or "mov rcx,
        // object; mov rax, procedure; jmp rax" (x86-64). An entry given up
        // carries its own slot as the object and forwards to the slot's
        // former procedure; any other object is an instance.
        const unsigned char* code = reinterpret_cast<const unsigned char*>(procedure);
#ifdef _WIN64
        const int objectAt = 2;
        auto isEntry = [code] {
            return code[0] == 0x48 && code[1] == 0xB9 && code[10] == 0x48 && code[11] == 0xB8 &&
                   code[20] == 0xFF && code[21] == 0xE0;
        };
#else
        const int objectAt = 4;
        auto isEntry = [code] { return memcmp(code, "\xC7\x44\x24\x04", 4) == 0 && code[8] == 0xE9; };
#endif
        MEMORY_BASIC_INFORMATION memory;
        if (!VirtualQuery(code, &memory, sizeof memory) || memory.State != MEM_COMMIT || !isEntry()) {
            snprintf(text, sizeof text, "an unknown procedure %p", static_cast<const void*>(code));
            reason = text;
            return false;
        }
        const void* object;
        memcpy(&object, code + objectAt, sizeof object);
        if (object != code) {
            snprintf(text, sizeof text, "an entry into the instance at %p", object);
            reason = text;
            return false;
        }
        const ThunkSlot* slot = reinterpret_cast<const ThunkSlot*>(code);
        if (slot->window != window) {
            snprintf(text, sizeof text, "a forwarder of another window %p", static_cast<void*>(slot->window));
            reason = text;
            return false;
        }
        procedure = slot->previous;
    }
    reason = "a chain of procedures without end";
    return false;
}
