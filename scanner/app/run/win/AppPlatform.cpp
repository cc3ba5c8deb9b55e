#include "app/run/AppPlatform.h"

#include <windows.h>

std::string AppGetComputerName() {
    char buf[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof buf;
    return GetComputerNameA(buf, &size) ? std::string(buf, size) : std::string();
}

uint32_t AppGetProcessId() { return GetCurrentProcessId(); }
