/*
 * Outside Windows, disabling returns null and reverting does nothing.
 */
#include "detect/cpu/Wow64Redirection.h"

#ifndef _WIN32
void* WinDisableWow64FsRedirection() { return nullptr; }
void WinRevertWow64FsRedirection(void*) {}
#endif
