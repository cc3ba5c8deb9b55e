// The few operating-system facts the application object asks for itself.
#pragma once
#include <cstdint>
#include <string>

// The machine's name.
std::string AppGetComputerName();
uint32_t AppGetProcessId();
