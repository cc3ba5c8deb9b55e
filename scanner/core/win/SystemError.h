// The system's text for a Windows error code, for log lines.
#pragma once
#include <cstdint>
#include <string>

// Without its trailing line break; empty when the system has no text.
std::string WinGetSystemErrorText(uint32_t code);
