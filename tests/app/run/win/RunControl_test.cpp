// Run state in the registry and the single-instance lock, with the real
// scanner as a child process under Wine.
#include <gtest/gtest.h>

#include <windows.h>

#include <zlib.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

namespace {

const char kOptions[] = "SOFTWARE\\Corvane Systems\\Varnex\\V1\\Options";

// The scanner publishes in the 32-bit registry view, the one the 32-bit
// program and its supervisor share; this test program is 64-bit.
std::string ReadOption(const char* name, REGSAM view = KEY_WOW64_32KEY) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOptions, 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS)
        return "<missing>";
    char buf[512] = {};
    DWORD size = sizeof buf - 1;
    const LONG rc = RegGetValueA(key, nullptr, name, RRF_RT_REG_SZ, nullptr, buf, &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? std::string(buf) : std::string("<missing>");
}

bool CreateOptionsKey(REGSAM view = KEY_WOW64_32KEY) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kOptions, 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

void DeleteOptionsKeys() {
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kOptions, KEY_WOW64_32KEY, 0);
    RegDeleteKeyExA(HKEY_LOCAL_MACHINE, kOptions, KEY_WOW64_64KEY, 0);
}

TEST(RunControl, ApplianceRunLeavesExitStageAndCodeInExistingKey) {
    DeleteOptionsKeys();
    tmtest::TempDir dir;
    // Without the key nothing is published.
    DWORD code = tmtest::RunScanner("-appliance -l:\"" + dir.File("a") + "\"");
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOptions, 0, KEY_READ | KEY_WOW64_32KEY, &key), ERROR_SUCCESS);
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kOptions, 0, KEY_READ | KEY_WOW64_64KEY, &key), ERROR_SUCCESS);

    // The supervisor's key in the 32-bit view only.
    ASSERT_TRUE(CreateOptionsKey(KEY_WOW64_32KEY));
    code = tmtest::RunScanner("-appliance -l:\"" + dir.File("b") + "\"");
    EXPECT_EQ(ReadOption("VARNEX_SCAN_STAGE"), "Exit");
    EXPECT_EQ(ReadOption("VARNEX_SCAN_EXITCODE"), std::to_string(static_cast<int32_t>(code)));
    EXPECT_NE(ReadOption("VARNEX_SCAN_PID"), "<missing>");
    EXPECT_NE(ReadOption("VARNEX_SCAN_UPTIME"), "<missing>");
    DeleteOptionsKeys();

#ifndef _WIN64
    // A 32-bit Windows has one registry view, so no 64-bit view apart from it.
    BOOL wow64 = FALSE;
    if (!IsWow64Process(GetCurrentProcess(), &wow64) || !wow64) return;
#endif
    // A key in the 64-bit view alone is not the supervisor's: nothing lands there.
    ASSERT_TRUE(CreateOptionsKey(KEY_WOW64_64KEY));
    tmtest::RunScanner("-appliance -l:\"" + dir.File("c") + "\"");
    EXPECT_EQ(ReadOption("VARNEX_SCAN_STAGE", KEY_WOW64_64KEY), "<missing>");
    DeleteOptionsKeys();
}

// The shipped configuration with one text replaced.
void WriteShippedConfiguration(const std::string& file, const std::string& from, const std::string& to) {
    std::string doc = tmtest::ReadFileText(std::string(TM_SOURCE_DIR) + "/scanner/app/data/default-config.xml");
    const size_t at = doc.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    doc.replace(at, from.size(), to);
    gzFile f = gzopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    gzwrite(f, doc.data(), static_cast<unsigned>(doc.size()));
    gzclose(f);
}

// An appliance scan needs an asset tag: the shipped configuration with its one
// asset field moved to another attribute leaves hwAssetTag empty, and the run
// ends with 4 after the error line, before anything is saved.
TEST(RunControl, ApplianceWithoutAssetTagEndsWithFour) {
    tmtest::TempDir dir;
    WriteShippedConfiguration(dir.File("notag.cxz"), "<cfgAssetFieldStdId type=\"int32\">5627</cfgAssetFieldStdId>",
                              "<cfgAssetFieldStdId type=\"int32\">5202</cfgAssetFieldStdId>");
    if (HasFatalFailure()) return;
    EXPECT_EQ(tmtest::RunScanner("-appliance \"-cfg:" + dir.File("notag.cxz") + "\" \"-l:" + dir.File("n") + "\""), 4u);
    const std::string log = tmtest::ReadFileText(dir.File("n.log"));
    EXPECT_NE(log.find("Error: hwAssetTag is empty"), std::string::npos) << log;
    EXPECT_FALSE(std::filesystem::exists(dir.File("n.xsf")));
    // The same configuration without the appliance switch scans and saves.
    EXPECT_EQ(tmtest::RunScanner("\"-cfg:" + dir.File("notag.cxz") + "\" \"-l:" + dir.File("m") + "\""), 0u);
    EXPECT_TRUE(std::filesystem::exists(dir.File("m.xsf")));
}

// What the run state keeps is read back by this run, the next one and the
// supervisor: a save folder holding the text of the configured password
// ("2024") is published as it is, never as "sc***s".
TEST(RunControl, RunStateKeepsAFolderThatHoldsThePasswordsText) {
    DeleteOptionsKeys();
    ASSERT_TRUE(CreateOptionsKey());
    tmtest::TempDir dir;
    WriteShippedConfiguration(dir.File("pw.cxz"), "<cfgPCSavePath type=\"string\"></cfgPCSavePath>",
                              "<cfgPCSavePath type=\"string\">http://scan:2024@host/up/</cfgPCSavePath>");
    if (HasFatalFailure()) return;
    const std::string folder = dir.File("sc2024s");
    std::filesystem::create_directories(folder);
    EXPECT_EQ(tmtest::RunScanner("-appliance \"-cfg:" + dir.File("pw.cxz") + "\" \"-l:" + folder + "\\scan\""), 0u);
    EXPECT_EQ(ReadOption("SCANDIR"), folder);
    EXPECT_EQ(ReadOption("VARNEX_SCANFILENAME"), folder + "\\scan.xsf");
    DeleteOptionsKeys();
}

TEST(RunControl, NoRegistryValuesWithoutApplianceSwitch) {
    DeleteOptionsKeys();
    ASSERT_TRUE(CreateOptionsKey());
    tmtest::TempDir dir;
    EXPECT_EQ(tmtest::RunScanner("-l:\"" + dir.File("c") + "\""), 0u);
    EXPECT_EQ(ReadOption("VARNEX_SCAN_STAGE"), "<missing>");
    DeleteOptionsKeys();
}

}  // namespace

namespace {

TEST(RunControl, SecondScannerExitsSixWhileTheLockIsHeld) {
    HANDLE held = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, "TmTestLock");
    ASSERT_NE(held, nullptr);
    tmtest::TempDir dir;
    EXPECT_EQ(tmtest::RunScanner("-lockfile:TmTestLock -l:\"" + dir.File("d") + "\""), 6u);
    EXPECT_FALSE(std::filesystem::exists(dir.File("d") + ".log"));
    CloseHandle(held);
    EXPECT_EQ(tmtest::RunScanner("-lockfile:TmTestLock -l:\"" + dir.File("e") + "\""), 0u);
}

// A scanner started without waiting; the handle is closed by Wait.
class CStartedScanner {
public:
    explicit CStartedScanner(const std::string& args) {
        std::string cmd = "\"" + tmtest::WindowsPath(std::string(TM_BINARY_DIR) + "/scanner/app/tallymond.exe") +
                          "\" " + args;
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        if (CreateProcessA(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
            CloseHandle(pi.hThread);
            m_Process = pi.hProcess;
        }
    }
    ~CStartedScanner() { Wait(); }
    bool Started() const { return m_Process != nullptr; }
    DWORD Wait(DWORD timeoutMs = 120000) {
        if (!m_Process) return static_cast<DWORD>(-998);
        DWORD code = static_cast<DWORD>(-999);
        if (WaitForSingleObject(m_Process, timeoutMs) == WAIT_OBJECT_0) GetExitCodeProcess(m_Process, &code);
        else TerminateProcess(m_Process, 1);
        CloseHandle(m_Process);
        m_Process = nullptr;
        return code;
    }

private:
    HANDLE m_Process = nullptr;
};

bool WaitForFile(const std::string& path, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// The first scanner is held in its pre-scan script while a second one starts.
TEST(RunControl, SecondOfTwoConcurrentScannersExitsSix) {
    tmtest::TempDir dir;
    std::string scripts = dir.File("hold");
    std::filesystem::create_directories(scripts);
    tmtest::WriteFileText(scripts + "\\prescan.cmd",
                          "@echo off\r\necho held> started.txt\r\n:wait\r\nif not exist go.txt goto wait\r\n");
    CStartedScanner first("-lockfile:TmTestPair -scripts:\"" + scripts + "\" -l:\"" + dir.File("first") + "\"");
    ASSERT_TRUE(first.Started());
    bool held = WaitForFile(scripts + "\\started.txt", 60);
    DWORD second = tmtest::RunScanner("-lockfile:TmTestPair -l:\"" + dir.File("second") + "\"");
    tmtest::WriteFileText(scripts + "\\go.txt", "go");
    ASSERT_TRUE(held);
    EXPECT_EQ(second, 6u);
    EXPECT_FALSE(std::filesystem::exists(dir.File("second") + ".log"));
    EXPECT_EQ(first.Wait(), 0u);
}

// The day of the week as the scanner reads it: the C runtime's local time,
// which follows a TZ variable where one is set, as Wine passes on the host's.
int DayOfWeekAsTheScannerReadsIt() {
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_s(&local, &now);
    return local.tm_wday;
}

TEST(RunControl, ScheduleCasesThatExitFive) {
    tmtest::TempDir dir;
    int n = 0;
    // Runs that straddle midnight prove nothing: they run again.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int today = DayOfWeekAsTheScannerReadsIt();
        const struct {
            std::string args;
            DWORD code;
        } cases[] = {
            {"-scandayofweek:" + std::to_string((today + 1) % 7), 5},
            {"-scandayofweek:9", static_cast<DWORD>(-1)},  // no such day: refused, not waited for
            {"-scandayofweek:" + std::to_string(today), 0},
            {"-scandays:3", 0},  // no previous scan file
        };
        std::vector<DWORD> codes;
        for (const auto& c : cases)
            codes.push_back(tmtest::RunScanner(c.args + " -l:\"" + dir.File("s" + std::to_string(n++)) + "\""));
        if (attempt == 0 && DayOfWeekAsTheScannerReadsIt() != today) continue;
        for (size_t i = 0; i < codes.size(); ++i) EXPECT_EQ(codes[i], cases[i].code) << cases[i].args;
        break;
    }

    // A local scan file from today: up to date for three days, not for none.
    std::string base = dir.File("recent");
    tmtest::WriteFileText(base + ".xsf", "previous");
    EXPECT_EQ(tmtest::RunScanner("-scandays:3 -l:\"" + base + "\""), 5u);
    std::string log = tmtest::ReadFileText(base + ".log");
    EXPECT_NE(log.find("Scanner is up-to-date"), std::string::npos);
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
    EXPECT_EQ(tmtest::RunScanner("-scripts:\"" + scripts + "\" -l:\"" + base + "\""), 0u);
    EXPECT_TRUE(std::filesystem::exists(scripts + "\\pre-ran.txt"));
    EXPECT_TRUE(std::filesystem::exists(scripts + "\\post-ran.txt"));
    std::string log = tmtest::ReadFileText(base + ".log");
    EXPECT_NE(log.find("running pre-scan scripts"), std::string::npos);
    EXPECT_NE(log.find("running post-scan scripts"), std::string::npos);

    ASSERT_TRUE(std::filesystem::exists(base + ".xsf"));
    std::string xml;
    if (gzFile gz = gzopen((base + ".xsf").c_str(), "rb")) {
        char buf[65536];
        int n;
        while ((n = gzread(gz, buf, sizeof buf)) > 0) xml.append(buf, static_cast<size_t>(n));
        gzclose(gz);
    }
    // The pair is hardware data; the script's raw output may stand elsewhere too.
    size_t begin = xml.find("<hardwaredata"), end = xml.find("</hardwaredata>");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    std::string hardware = xml.substr(begin, end - begin);
    EXPECT_NE(hardware.find("OWNER"), std::string::npos);
    EXPECT_NE(hardware.find("Finance"), std::string::npos);
}

}  // namespace
