// Runs a call so that a processor fault inside it that nothing inside
// handles (an access violation in a vendor's library, a broken detection
// step) ends the call instead of the process. Faults the called code raises
// and handles itself run their normal course, C++ exceptions pass through,
// and the guard is gone whichever way the call is left. A fault skips the
// scoped objects of the abandoned frames: the holds the call took of
// CGuardedMutex locks are released, anything else is the caller's to put
// back. Outside Windows the call simply runs.
#pragma once
#include <cstdint>

// What ended a call: the exception's code and the faulting instruction.
struct SGuardedFault {
    uint32_t code = 0;
    uintptr_t address = 0;
};

// false when the call was ended by a fault; fault, when given, then says which.
bool GuardedCall(void (*call)(void*), void* arg, SGuardedFault* fault = nullptr);
