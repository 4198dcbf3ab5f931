// What must hold in a host process after the plug-in has been attacked:
// no fault raised, no atom of the plug-in left, handles given back, and no
// window whose procedure leads into an instance that is gone.
#pragma once

#include <windows.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ImportPatch.h"

// Counts the faults raised in this process while it lives (access
// violations, stack overflows, illegal instructions, divisions by zero),
// whether or not something handles them later.
class FaultCounter {
  public:
    FaultCounter();
    ~FaultCounter();
    FaultCounter(const FaultCounter&) = delete;
    FaultCounter& operator=(const FaultCounter&) = delete;

    long count() const;
    // "code at address" of the first faults.
    std::vector<std::string> firstFaults() const;

  private:
    void* handler;
};

// Follows the global atoms that the code of this program adds and deletes.
// An atom handed to a window in a posted notice (VWM_WORLD_URL, VWM_BASE_URL,
// VWM_FETCH_DONE) becomes the receiver's; every other atom the program adds
// it must delete itself, and it must never delete an atom it did not add.
class AtomLedger {
  public:
    AtomLedger();
    ~AtomLedger();
    AtomLedger(const AtomLedger&) = delete;
    AtomLedger& operator=(const AtomLedger&) = delete;

    // The viewer's side, played by a test: atoms it adds and deletes itself,
    // outside the ledger.
    static ATOM viewerAdd(const char* text);
    static void viewerDelete(ATOM atom);

    // References added and neither deleted nor handed over, per atom.
    std::map<ATOM, long> leaked() const;
    long added = 0, deleted = 0, handedOver = 0;
    long foreignDeletes = 0;    // deletes of atoms this program did not add
    long noticesToNoWindow = 0; // notices posted with no window: thread messages nobody asked for
    long noticesRefused = 0;    // notices whose post failed

    std::map<ATOM, long> outstanding;

  private:
    ImportPatch add, remove, post;
};

// The open kernel handles of this process, found by asking the system about
// every handle value in turn (Wine counts nothing for us), and what one of
// them is: its type and name.
std::set<ULONG_PTR> openHandles();
std::string describeHandle(ULONG_PTR value);

// Whether the window's procedure leads, through subclassing procedures and
// the forwarders of entries given up, to home; reason says why not.
// Forwarders of other parties are followed through partyPrevious.
bool procedureLeadsHome(HWND window, WNDPROC home, const std::map<HWND, WNDPROC>& partyPrevious,
                        WNDPROC party, std::string& reason);
