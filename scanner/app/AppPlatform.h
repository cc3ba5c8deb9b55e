// The few operating-system calls the application object makes itself.
#pragma once
#include <cstdint>
#include <string>

// Full path of the running program.
std::string AppGetExePath();
// Major version of the operating system (GetVersionExA on Windows).
uint32_t AppGetOSMajorVersion();
// The machine's name.
std::string AppGetComputerName();
uint32_t AppGetProcessId();
// Calls callback(2) on the system's thread for Ctrl-C, Ctrl-Break, console
// close and shutdown, then lets the system's default handling end the process.
// Also sets the process error mode and ignores floating-point signals.
void AppInstallInterruptHandler(void (*callback)(int32_t code));
