// Runs a call into code we do not trust (a vendor's DLL) so that a fault
// anywhere inside it ends the call instead of the process: mingw has no
// structured exception handling, so a vectored handler sends the faulting
// thread back to the guard.
#pragma once

// false when the call faulted (or no handler could be installed).
bool GuardedCall(void (*call)(void*), void* arg);
