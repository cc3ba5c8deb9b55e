/*
 * Provides the POSIX forms of the platform calls, built only when _WIN32 is not defined; an
 * interrupt is handed to a detached thread that calls the callback and then ends the process.
 */
#include "app/AppPlatform.h"

#ifndef _WIN32
#include <csignal>
#include <thread>
#include <unistd.h>

#include <climits>

std::string AppGetExePath() {
    char buf[PATH_MAX];
    // readlink adds no terminator, so the string is built from the returned length; failure gives
    // an empty string.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

uint32_t AppGetOSMajorVersion() { return 10; }

std::string AppGetComputerName() {
    char buf[256] = {};
    gethostname(buf, sizeof buf - 1);
    return buf;
}

uint32_t AppGetProcessId() { return static_cast<uint32_t>(getpid()); }

namespace {
void (*g_InterruptCallback)(int32_t) = nullptr;
// Returns at once; the thread calls callback(2) and then ends the process with status 130.
void OnSignal(int) {
    // Leave the signal context: the callback logs and waits.
    std::thread([] {
        if (g_InterruptCallback) g_InterruptCallback(2);
        _exit(130);
    }).detach();
}
}  // namespace

void AppInstallInterruptHandler(void (*callback)(int32_t)) {
    g_InterruptCallback = callback;
    signal(SIGINT, OnSignal);
    signal(SIGTERM, OnSignal);
    signal(SIGFPE, SIG_IGN);
}
#endif
