/*
 * Runs real child processes through OSExecCommand and OSExecCommandLines and checks what comes
 * back: output, exit codes, timing, log text and the notification hook. The fixture installs
 * RecordHook with OSSetExecCommandHook and keeps the hook it replaced. Each notification lands in
 * the shared g_Hook, which SetUp resets before every test. TearDown puts the previous hook back
 * and resets g_OSExecTimeLimitMs, which two tests lower. The last test starts this test program
 * again as a probe child.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>

#include "core/ChildWatch.h"
#include "core/OSUtils.h"
#include "core/win/LogCapture.h"
#include "support/TestSupport.h"

namespace {

// Holds the number of notifications and the arguments of the latest one.
struct SHookCall {
    int calls = 0;
    std::string line, cwd, output;
    int32_t result = 0;
} g_Hook;

void RecordHook(const std::string& line, const std::string& cwd, const std::string& output, int32_t result) {
    ++g_Hook.calls;
    g_Hook.line = line;
    g_Hook.cwd = cwd;
    g_Hook.output = output;
    g_Hook.result = result;
}

class ExecCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_Hook = SHookCall{};
        // The replaced hook is kept in m_Previous so TearDown can put it back.
        OSSetExecCommandHook(RecordHook, &m_Previous);
    }
    void TearDown() override {
        OSSetExecCommandHook(m_Previous, nullptr);
        // Tests lower the time limit through this global, so it is reset here for the tests that
        // follow.
        g_OSExecTimeLimitMs = 300000;
    }
    OSExecCommandHook m_Previous = nullptr;
};

TEST_F(ExecCommandTest, FirstLineOrAllLinesOfTheSystemCmd) {
    std::string out;
    uint32_t code = 99;
    // Passing false as the fourth argument returns only the first line, without its line end; the
    // second call passes true and gets both. The fifth argument true asks for the hook
    // notification.
    ASSERT_EQ(OSExecCommand("cmd.exe", "/c echo abc& echo def", out, false, true, &code), 0);
    EXPECT_EQ(out, "abc");
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(g_Hook.calls, 1);
    EXPECT_EQ(g_Hook.result, 0);
    // A bare program name reaches the hook resolved against the system directory, which
    // WinGetSystemDirectory(true) gives with a trailing backslash.
    EXPECT_EQ(g_Hook.line, WinGetSystemDirectory(true) + "cmd.exe /c echo abc& echo def");
    EXPECT_FALSE(g_Hook.cwd.empty());

    ASSERT_EQ(OSExecCommand("cmd.exe", "/c echo abc& echo def", out, true, false), 0);
    EXPECT_EQ(out, "abc\r\ndef");
    EXPECT_EQ(g_Hook.calls, 1);  // no notification asked for
}

TEST_F(ExecCommandTest, ExitCodeIsReportedNotReturned) {
    std::string out;
    uint32_t code = 0;
    // A nonzero exit code still returns 0. The code comes back only through the pointer.
    EXPECT_EQ(OSExecCommand("cmd.exe", "/c exit 7", out, true, false, &code), 0);
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(out, "");
}

TEST_F(ExecCommandTest, StandardErrorIsCollectedToo) {
    std::string out;
    ASSERT_EQ(OSExecCommand("cmd.exe", "/c echo to-err 1>&2", out, true, false), 0);
    EXPECT_EQ(out, "to-err");
}

TEST_F(ExecCommandTest, LargeOutputDoesNotBlockTheChild) {
    tmtest::TempDir dir;
    const std::string big = dir.File("big.txt");
    std::string text;
    // The file holds 20000 lines of 8 to 12 bytes each, 228890 bytes in all.
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + "\r\n";
    tmtest::WriteFileText(big, text);
    std::vector<std::string> lines;
    // The lines come back without their CR LF, and the final line end adds no empty
    // twentieth-thousand-and-first line.
    ASSERT_EQ(OSExecCommandLines("cmd.exe", "/c type \"" + big + "\"", lines, false), 0);
    ASSERT_EQ(lines.size(), 20000u);
    EXPECT_EQ(lines.front(), "line 0");
    EXPECT_EQ(lines.back(), "line 19999");
}

TEST_F(ExecCommandTest, MissingProgramFailsAndStillNotifies) {
    CLogCapture log;
    std::string out = "stale";
    // A program that cannot start returns -1 and clears the stale output. The hook still fires
    // with -1, and two log lines appear, the second with the system error number.
    EXPECT_EQ(OSExecCommand("C:\\no\\such\\program.exe", "-x", out, true, true), -1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(g_Hook.calls, 1);
    EXPECT_EQ(g_Hook.result, -1);
    EXPECT_NE(log.Text().find("OSExecCommand: Execution of 'C:\\no\\such\\program.exe -x' failed."), std::string::npos)
        << log.Text();
    EXPECT_NE(log.Text().find("Execution of command 'C:\\no\\such\\program.exe -x' failed (error 2"), std::string::npos)
        << log.Text();
}

TEST_F(ExecCommandTest, ChildThatReadsInputGetsEndOfFileAtOnce) {
    std::string out;
    const auto start = std::chrono::steady_clock::now();
    // The limit is 20 seconds, so finishing within 10 shows the child got end of input at once
    // rather than being killed at the limit.
    g_OSExecTimeLimitMs = 20000;
    uint32_t code = 0;
    ASSERT_EQ(OSExecCommand("cmd.exe", "/c set /p V=& echo done", out, true, false, &code), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_NE(code, kExecKilledExitCode);
    EXPECT_EQ(out, "done");
}

TEST_F(ExecCommandTest, ChildPastTheLimitIsKilledAndReportedAsFailed) {
    tmtest::TempDir dir;
    const std::string loop = dir.File("loop.cmd");
    // The script prints one line and then loops forever, so only the time limit ends it.
    tmtest::WriteFileText(loop, "@echo off\r\necho started\r\n:again\r\ngoto again\r\n");
    g_OSExecTimeLimitMs = 1500;
    CLogCapture log;
    std::string out;
    uint32_t code = 0;
    const auto start = std::chrono::steady_clock::now();
    // The killed child still returns 0. Only the exit code and the log show the kill, and the
    // output keeps what came before it.
    ASSERT_EQ(OSExecCommand("cmd.exe", "/c \"" + loop + "\"", out, true, false, &code), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(code, kExecKilledExitCode);
    EXPECT_EQ(out, "started");
    EXPECT_LT(took, std::chrono::seconds(15));
    EXPECT_NE(log.Text().find("takes a long time to complete, killing it"), std::string::npos) << log.Text();
    EXPECT_NE(log.Text().find("exited with exit code = 666"), std::string::npos) << log.Text();
}

TEST_F(ExecCommandTest, ProgramPathWithBlanksCannotRunAShorterPrefix) {
    tmtest::TempDir dir;
    const std::string sys = WinGetSystemDirectory(true);
    // "<dir>\app dir\prog.exe" is a cmd; "<dir>\app.exe" is another program
    // that must never start in its place.
    const std::string appDir = dir.File("app dir");
    // The folder name has a blank, so an unquoted command line could be read as <dir>\app followed
    // by arguments. app.exe is placed right at that prefix.
    ASSERT_TRUE(CreateDirectoryA(appDir.c_str(), nullptr));
    ASSERT_TRUE(CopyFileA((sys + "cmd.exe").c_str(), (appDir + "\\prog.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileA((sys + "hostname.exe").c_str(), dir.File("app.exe").c_str(), FALSE));
    std::string out;
    // Only the copy of cmd can print the echoed text; the hook line shows the program path in
    // quotes.
    ASSERT_EQ(OSExecCommand(appDir + "\\prog.exe", "/c echo the-right-one", out, true, true), 0);
    EXPECT_EQ(out, "the-right-one");
    EXPECT_EQ(g_Hook.line, "\"" + appDir + "\\prog.exe\" /c echo the-right-one");
}

TEST_F(ExecCommandTest, ChildInheritsNoOtherHandles) {
    // An inheritable event of ours; a probe run of this test program tries
    // to signal it through the same handle value.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    // The event is manual-reset, starts unsignaled and is inheritable through sa.
    HANDLE ev = CreateEventA(&sa, TRUE, FALSE, nullptr);
    ASSERT_NE(ev, nullptr);
    // The handle value goes to the probe as decimal text in an environment variable, which the
    // child inherits.
    const std::string value = std::to_string(reinterpret_cast<uintptr_t>(ev));
    SetEnvironmentVariableA("TM_PROBE_HANDLE", value.c_str());
    std::string exe, out;
    OSGetExePath(exe);
    const int32_t rc = OSExecCommand(exe, "--gtest_filter=Probe.HandleInherited", out, true, false);
    // The variable is removed right after the run, so later children do not see it.
    SetEnvironmentVariableA("TM_PROBE_HANDLE", nullptr);
    // A zero-timeout wait returns WAIT_TIMEOUT only while the event is still unsignaled.
    const DWORD state = WaitForSingleObject(ev, 0);
    CloseHandle(ev);
    ASSERT_EQ(rc, 0);
    EXPECT_NE(out.find("SET="), std::string::npos) << out;  // the probe ran
    EXPECT_EQ(state, static_cast<DWORD>(WAIT_TIMEOUT)) << "the child reached our event";
}

}  // namespace
