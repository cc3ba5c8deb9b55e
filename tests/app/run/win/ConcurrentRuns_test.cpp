// Several tallymond.exe runs at once ("-many") saving to the same "-l:"
// path, and lock names the system refuses.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

std::string ScannerPath() { return tmtest::WindowsPath(std::string(TM_BINARY_DIR) + "/scanner/app/tallymond.exe"); }

// Starts every command line at once and waits for all; their exit codes
// (-999 for one that outlived the wait).
std::vector<DWORD> RunTogether(const std::vector<std::string>& argsList) {
    std::vector<PROCESS_INFORMATION> started;
    for (const std::string& args : argsList) {
        std::string cmd = "\"" + ScannerPath() + "\" " + args;
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            started.push_back(pi);
    }
    std::vector<DWORD> codes;
    for (PROCESS_INFORMATION& pi : started) {
        DWORD code = static_cast<DWORD>(-999);
        if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
        else TerminateProcess(pi.hProcess, 1);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        codes.push_back(code);
    }
    return codes;
}

// Every run saves the same scan file (hidden and read-only, as a service
// run leaves it); each one succeeds, a whole scan is left and no partial.
// A post-scan script with a long output makes the saves take long enough to
// overlap.
TEST(ConcurrentRuns, RunsSavingToOnePathAllSucceed) {
    tmtest::TempDir dir;
    const std::string base = dir.File("scan");
    const std::string scripts = dir.File("scripts");
    std::filesystem::create_directories(scripts);
    std::string lines;
    for (int i = 0; i < 4096; ++i) lines += "name" + std::to_string(i) + "=value" + std::to_string(i) + "\r\n";
    tmtest::WriteFileText(dir.File("lines.txt"), lines);
    const std::string emitter = tmtest::WindowsPath(std::string(TM_BINARY_DIR) + "/tests/tm_emit_file.exe");
    tmtest::WriteFileText(scripts + "\\postscan.cmd", "@\"" + emitter + "\" \"" + dir.File("lines.txt") + "\"\r\n");
    constexpr int kRounds = 3, kRuns = 3;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::string> args;
        for (int run = 0; run < kRuns; ++run) args.push_back("-many \"-scripts:" + scripts + "\" \"-l:" + base + "\"");
        const std::vector<DWORD> codes = RunTogether(args);
        ASSERT_EQ(codes.size(), static_cast<size_t>(kRuns));
        for (DWORD code : codes) EXPECT_EQ(code, 0u) << "round " << round << "\n" << tmtest::ReadFileText(base + ".log");
        EXPECT_GT(tmtest::ReadFileBytes(base + ".xsf").size(), 100u) << "round " << round;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            EXPECT_NE(entry.path().extension(), ".part") << entry.path();
    }
}

// A lock name the system refuses leaves the run unlocked, but not silently.
TEST(ConcurrentRuns, RefusedLockNameIsReported) {
    tmtest::TempDir dir;
    const std::string names[] = {"Global\\x\\y", std::string(5000, 'L')};
    for (const std::string& name : names) {
        const std::string base = dir.File("lock");
        EXPECT_EQ(tmtest::RunScanner("-v \"-lockfile:" + name + "\" \"-l:" + base + "\""), 0u);
        const std::string log = tmtest::ReadFileText(base + ".log");
        EXPECT_NE(log.find("] Warning: CScannerApp::TakeInstanceLock: the single-instance lock"), std::string::npos)
            << log.substr(0, 3000);
    }
}

}  // namespace
