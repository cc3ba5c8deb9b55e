// Optional system libraries by file name, from the system folder only: a
// library of the same name planted in the program's folder, the current
// folder or PATH would otherwise run with the scanner's rights.
#pragma once
#include <windows.h>

// Null when the system folder has no such library.
HMODULE WinLoadSystemLibrary(const char* fileName);
