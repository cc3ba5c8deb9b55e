// Probes run by other tests in a child copy of this program; they do
// nothing unless their environment variable is set.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "core/OSVersionInfo.h"

namespace {

TEST(Probe, HandleInherited) {
    const char* value = std::getenv("TM_PROBE_HANDLE");
    if (!value) GTEST_SKIP() << "probe only";
    HANDLE h = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(std::strtoull(value, nullptr, 10)));
    // Signals the parent's event when the handle came along.
    std::printf("SET=%d\n", SetEvent(h) ? 1 : 0);
}

TEST(Probe, WindowsName) {
    if (!std::getenv("TM_PROBE_VERSION")) GTEST_SKIP() << "probe only";
    const COSVersionInfo* info = GetOSVersionInfo();
    std::printf("VERSION=%u.%u.%u NAME=%d MODE=%d TYPE=%u\n", info->m_MajorVersion, info->m_MinorVersion,
                static_cast<unsigned>(info->m_BuildNumber), WinGetWindowsName(), info->m_NTMode,
                static_cast<unsigned>(info->m_ProductType));
}

}  // namespace
