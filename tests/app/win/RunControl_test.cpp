// Run state in the registry and the single-instance lock, with the real
// scanner as a child process under Wine.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace {

// The scanner publishes run state under this HKLM key; each test deletes the tree before and
// after, so no run sees values left by another.
const char kOptions[] = "SOFTWARE\\Corvane Systems\\Varnex\\V1\\Options";

// Returns "<missing>" when the value is absent, is not a string, or cannot be read. The zeroed
// buffer and the size one short of it leave room for a terminating NUL.
std::string ReadOption(const char* name) {
    char buf[512] = {};
    DWORD size = sizeof buf - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, kOptions, name, RRF_RT_REG_SZ, nullptr, buf, &size) != ERROR_SUCCESS)
        return "<missing>";
    return buf;
}

TEST(RunControl, ApplianceRunLeavesExitStageAndCodeInExistingKey) {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kOptions);
    tmtest::TempDir dir;
    // Without the key nothing is published.
    DWORD code = tmtest::RunScanner("-appliance -l:\"" + dir.File("a") + "\"");
    HKEY key = nullptr;
    // Opening must fail, which shows the appliance run did not create the key itself.
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOptions, 0, KEY_READ, &key), ERROR_SUCCESS);

    // An empty key is created, so the second appliance run writes its values into it.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kOptions, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    code = tmtest::RunScanner("-appliance -l:\"" + dir.File("b") + "\"");
    EXPECT_EQ(ReadOption("VARNEX_SCAN_STAGE"), "Exit");
    // The exit code is compared as a signed 32-bit number, so a code above 0x7FFFFFFF is expected
    // as negative text.
    EXPECT_EQ(ReadOption("VARNEX_SCAN_EXITCODE"), std::to_string(static_cast<int32_t>(code)));
    EXPECT_NE(ReadOption("VARNEX_SCAN_PID"), "<missing>");
    EXPECT_NE(ReadOption("VARNEX_SCAN_UPTIME"), "<missing>");
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kOptions);
}

// The key exists here, so only the missing -appliance switch keeps the stage value from being
// written.
TEST(RunControl, NoRegistryValuesWithoutApplianceSwitch) {
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kOptions);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kOptions, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    tmtest::TempDir dir;
    EXPECT_EQ(tmtest::RunScanner("-l:\"" + dir.File("c") + "\""), 0u);
    EXPECT_EQ(ReadOption("VARNEX_SCAN_STAGE"), "<missing>");
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kOptions);
}

}  // namespace

namespace {

TEST(RunControl, SecondScannerExitsSixWhileTheLockIsHeld) {
    // A 4-byte named mapping holds the name passed as -lockfile. While it exists the scanner exits
    // 6 without writing a log; after CloseHandle releases it, the same run exits 0.
    HANDLE held = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, "TmTestLock");
    ASSERT_NE(held, nullptr);
    tmtest::TempDir dir;
    EXPECT_EQ(tmtest::RunScanner("-lockfile:TmTestLock -l:\"" + dir.File("d") + "\""), 6u);
    EXPECT_FALSE(std::filesystem::exists(dir.File("d") + ".log"));
    CloseHandle(held);
    EXPECT_EQ(tmtest::RunScanner("-lockfile:TmTestLock -l:\"" + dir.File("e") + "\""), 0u);
}

TEST(RunControl, ScheduleCasesThatExitFive) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    // The day after today, e.g. Saturday 6 gives Sunday 0, so it never matches the current day.
    int other = (now.wDayOfWeek + 1) % 7;
    tmtest::TempDir dir;
    const struct {
        std::string args;
        DWORD code;
    } cases[] = {
        {"-scandayofweek:" + std::to_string(other), 5},
        {"-scandayofweek:9", 5},
        {"-scandayofweek:" + std::to_string(now.wDayOfWeek), 0},
        {"-scandays:3", 0},  // no previous scan file
    };
    // Gives each run its own log base, s0 to s3, so no two runs share log files.
    int n = 0;
    for (const auto& c : cases)
        EXPECT_EQ(tmtest::RunScanner(c.args + " -l:\"" + dir.File("s" + std::to_string(n++)) + "\""), c.code) << c.args;
}

}  // namespace

namespace {

TEST(RunControl, ScriptsRunFromTheScriptsFolder) {
    tmtest::TempDir dir;
    std::string scripts = dir.File("scripts");
    std::filesystem::create_directories(scripts);
    tmtest::WriteFileText(scripts + "\\prescan.cmd", "@echo off\r\necho pre> pre-ran.txt\r\n");
    tmtest::WriteFileText(scripts + "\\postscan.cmd", "@echo off\r\necho OWNER=Finance\r\necho post> post-ran.txt\r\n");
    std::string base = dir.File("scan");
    // The scripts write relative files, so finding them in the scripts folder shows they ran with
    // that folder as the working directory; the log must name both phases.
    EXPECT_EQ(tmtest::RunScanner("-scripts:\"" + scripts + "\" -l:\"" + base + "\""), 0u);
    EXPECT_TRUE(std::filesystem::exists(scripts + "\\pre-ran.txt"));
    EXPECT_TRUE(std::filesystem::exists(scripts + "\\post-ran.txt"));
    std::string log = tmtest::ReadFileText(base + ".log");
    EXPECT_NE(log.find("running pre-scan scripts"), std::string::npos);
    EXPECT_NE(log.find("running post-scan scripts"), std::string::npos);
}

}  // namespace
