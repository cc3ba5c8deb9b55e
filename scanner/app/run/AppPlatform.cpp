/*
 * Non-Windows forms of the platform queries: host name, process id, no wide arguments.
 */
#include "app/run/AppPlatform.h"

#ifndef _WIN32
#include <unistd.h>

std::string AppGetComputerName() {
    char buf[256] = {};
    // The last byte is held back, so the name stays terminated even when truncated.
    gethostname(buf, sizeof buf - 1);
    return buf;
}

uint32_t AppGetProcessId() { return static_cast<uint32_t>(getpid()); }

std::vector<std::wstring> AppGetWideArguments() { return {}; }
#endif
