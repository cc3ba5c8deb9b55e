/*
 * Windows answers for the platform queries (executable path, OS major version, computer name,
 * process id), plus console interrupt handling that passes each Ctrl-C, break, close or shutdown
 * event to one stored callback.
 */
#include "app/AppPlatform.h"

#include <windows.h>

#include <csignal>

std::string AppGetExePath() {
    std::string path(MAX_PATH, '\0');
    // The buffer doubles while the path fills it completely, since a full buffer may hold a cut
    // path: 260 bytes, then 520. A result of 0 gives an empty path.
    for (;;) {
        DWORD n = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

uint32_t AppGetOSMajorVersion() {
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (!GetVersionExA(&info)) return 0;
#pragma GCC diagnostic pop
    return info.dwMajorVersion;
}

std::string AppGetComputerName() {
    char buf[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof buf;
    // On success, size holds the name's length without the terminator.
    return GetComputerNameA(buf, &size) ? std::string(buf, size) : std::string();
}

uint32_t AppGetProcessId() { return GetCurrentProcessId(); }

namespace {
void (*g_InterruptCallback)(int32_t) = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // Every one of these events passes 2 to the callback.
        if (g_InterruptCallback) g_InterruptCallback(2);
        break;
    default:
        break;
    }
    return FALSE;  // the system's default handling ends the process
}
}  // namespace

void AppInstallInterruptHandler(void (*callback)(int32_t)) {
    g_InterruptCallback = callback;
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    signal(SIGFPE, SIG_IGN);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}
