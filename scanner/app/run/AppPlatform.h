// The few operating-system facts the application object asks for itself.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The machine's name.
std::string AppGetComputerName();
uint32_t AppGetProcessId();
// The program's arguments as the system holds them (on Windows the wide
// command line, which keeps characters the active code page cannot hold);
// empty where the framework's own arguments are the source.
std::vector<std::wstring> AppGetWideArguments();
