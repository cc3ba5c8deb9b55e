// Virtual-machine probes and the 64-bit kind of the running Windows.
#pragma once
#include <cstdint>

// Each turns a processor fault into false.
bool IsVMwareGuest();
bool IsVirtualPcGuest();
bool WinDetectHyperV();
// EWin64Kind; computed once. A 64-bit build answers from the native system
// information, since it is not a WOW64 process.
int32_t WinGetWin64Architecture();
