// One service's configuration, read into a buffer that grows on demand.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "detect/network/win/SystemBuffers.h"

struct SServiceConfig {
    uint32_t startType = 0;
    std::string binaryPath;
    std::string account;
};

// False when the service cannot be queried; buffer keeps its larger size.
bool WinQueryServiceConfig(SC_HANDLE service, CSystemBuffer& buffer, SServiceConfig& config);
