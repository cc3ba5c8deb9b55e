// The Windows side of the user context on what Wine can show: the process
// list, a process's first module and token, and an environment block. The
// switch itself needs the local system account, which Wine never is.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "app/run/UserContextPlatform.h"

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST(UserContextPlatform, SeesThisProcessAndItsToken) {
    CUserContextPlatform& platform = GetNativeUserContextPlatform();
    EXPECT_FALSE(platform.VIsLocalSystem());
    const uint32_t self = GetCurrentProcessId();
    std::vector<uint32_t> ids = platform.VListProcesses();
    EXPECT_NE(std::find(ids.begin(), ids.end(), self), ids.end());

    CUserContextPlatform::SProcessInfo info;
    ASSERT_TRUE(platform.VQueryProcess(self, true, info));
    // Under emulation the wineserver reads a process's memory at the host's
    // address, not the emulated one, so Wine finds no module list there.
    if (!std::getenv("TALLYMOND_EMULATED_CPU")) {
        EXPECT_EQ(Lower(info.moduleName), "tm_app_tests.exe");
    }
    if (info.interactive) {
        EXPECT_NE(info.userName.find('\\'), std::string::npos);  // "domain\account"
    }

    uint32_t error = 0;
    void* token = platform.VOpenProcessToken(self, error);
    ASSERT_NE(token, nullptr) << error;
    std::vector<std::string> entries;
    if (platform.VCreateEnvironment(token, entries, error)) {
        EXPECT_FALSE(entries.empty());
        for (const std::string& e : entries) EXPECT_NE(e.find('='), std::string::npos) << e;
    }
    platform.VCloseToken(token);
    EXPECT_FALSE(platform.VErrorText(ERROR_ACCESS_DENIED).empty());
}

}  // namespace
