// Runs a call so that a processor fault inside it that nothing inside
// handles (an access violation in a vendor's library, a broken detection
// step) ends the call instead of the process. Faults the called code raises
// and handles itself run their normal course, C++ exceptions pass through,
// and the guard is gone whichever way the call is left. Outside Windows the
// call simply runs.
#pragma once

// false when the call was ended by a fault.
bool GuardedCall(void (*call)(void*), void* arg);
