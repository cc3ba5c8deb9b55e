/*
 * Windows answers to three process-level queries: the computer name, the process id, and the
 * command line split into wide arguments.
 */
#include "app/run/AppPlatform.h"

#include <windows.h>
#include <shellapi.h>

std::string AppGetComputerName() {
    char buf[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof buf;
    // Empty on failure; on success size holds the name's length without its terminator.
    return GetComputerNameA(buf, &size) ? std::string(buf, size) : std::string();
}

uint32_t AppGetProcessId() { return GetCurrentProcessId(); }

std::vector<std::wstring> AppGetWideArguments() {
    std::vector<std::wstring> args;
    int count = 0;
    LPWSTR* list = CommandLineToArgvW(GetCommandLineW(), &count);
    if (list == nullptr) return args;
    for (int i = 0; i < count; ++i) args.emplace_back(list[i]);
    LocalFree(list);
    return args;
}
