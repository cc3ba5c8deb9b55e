// File-system redirection of the 32-bit view on 64-bit Windows. Both do
// nothing where the system has no such redirection.
#pragma once
#include <cstdint>

// Switches redirection off; returns the value that restores it.
void* WinDisableWow64FsRedirection();
void WinRevertWow64FsRedirection(void* previous);
