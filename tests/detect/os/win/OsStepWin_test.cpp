// The operating-system step in this process under Wine, checked against what
// Wine's own cmd and reg programs show.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "core/OSUtils.h"
#include "core/OSVersionInfo.h"
#include "core/Parameters.h"
#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "detect/detector/FakeDetectorHost.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/os/OsIds.h"
#include "detect/os/OsValues.h"
#include "detect/os/win/WindowsValuesWin.h"
#include "../OsStoreFixture.h"

namespace {

// Store ids for the tag test: one instance list holds each parsed tag's title, the other its file
// path, both in the order the step stored them.
constexpr int32_t kIdTagTitle = 0x1831;
constexpr int32_t kIdTagPath = 0x183C;

// Collects software with both association sources on.
class CSoftwareHost : public CFakeDetectorHost {
public:
    bool CollectsSoftware() const override { return true; }
    bool ScansByFileAssociations() const override { return true; }
};

// Each output line of the command becomes one string; callers treat an empty vector as no output
// at all.
std::vector<std::string> RunLines(const std::string& command, const std::string& arguments) {
    std::vector<std::string> lines;
    OSExecCommandLines(command, arguments, lines, false);
    return lines;
}

// The data of one value as "reg query" prints it; empty when absent.
std::string RegQuery(const std::string& key, const std::string& value) {
    // The value name goes into the pattern unescaped, so it must hold no regex metacharacters.
    // Group 2 is the data with trailing blanks cut, e.g. "    RegisteredOwner    REG_SZ    Owner"
    // gives "Owner". The first matching line wins.
    const std::regex line("^\\s+" + value + "\\s+(REG_\\w+)\\s+(.*?)\\s*$", std::regex::icase);
    for (const std::string& text : RunLines("reg.exe", "query \"" + key + "\" /v " + value)) {
        std::smatch m;
        if (std::regex_match(text, m, line)) return m[2];
    }
    return std::string();
}

void SetDefaultValue(HKEY root, const std::string& key, const std::string& value) {
    HKEY handle = nullptr;
    // ASSERT_EQ returns from this void helper on failure, so nothing is written to a key that
    // could not be opened.
    ASSERT_EQ(RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr), ERROR_SUCCESS);
    // A null value name writes the key's default value; the size counts the terminating NUL.
    RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(handle);
}

// Template for a minimal tag file whose only content is the product title put in by %s. The title
// is not XML-escaped, so test titles stay plain text.
const char kTag[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<swid:software_identification_tag xmlns:swid=\"http://standards.iso.org/iso/19770/-2/2009/schema.xsd\"\n"
    " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"\n"
    " xsi:schemaLocation=\"http://standards.iso.org/iso/19770/-2/2009/schema.xsd software_identification_tag.xsd\">\n"
    "<swid:product_title>%s</swid:product_title></swid:software_identification_tag>\n";

class OsStepWin : public OsStoreTest {
protected:
    // The log level is set before logging starts, so the buffer later searched for "Error" also
    // holds debug lines. g_AssociatedDirs is global and is cleared here and in TearDown, so no
    // test sees directories left by another.
    void SetUp() override {
        OsStoreTest::SetUp();
        SetLogLevel(kScanLogDebug);
        m_Logger = StartLogging(false);
        // Other sub-steps stay out of these checks.
        for (int32_t test : {44, 45, 47, 48, 50}) m_Host.m_CmdLine.SetBit(test);
        g_AssociatedDirs.clear();
    }
    void TearDown() override {
        StopLogging();
        SetLogLevel(kScanLogOff);
        g_AssociatedDirs.clear();
    }
    // Creates missing parent folders. A title that makes the text longer than 1024 bytes is cut by
    // snprintf.
    void WriteTag(const std::filesystem::path& path, const char* title) {
        std::filesystem::create_directories(path.parent_path());
        char text[1024];
        snprintf(text, sizeof text, kTag, title);
        std::ofstream(path, std::ios::binary) << text;
    }
    // Every instance of the id, in index order, read through Text.
    std::vector<std::string> Values(int32_t id) const {
        std::vector<std::string> values;
        for (int32_t i = 0; i < m_Store.GetInstanceCount(id); ++i) values.push_back(Text(id, i));
        return values;
    }
    CSoftwareHost m_Host;
    CScanLogger* m_Logger = nullptr;
};

// The first a.b.c in the ver output gives the expected values, with the minor part padded to two
// digits: "6.1.7601" expects internal version "6.01" and build "7601", and "10.0.19045" expects
// "10.00".
TEST_F(OsStepWin, VersionAgreesWithCmdVer) {
    CHWWin32 detector(m_Store, nullptr, m_Host);
    ASSERT_EQ(detector.VDetectOS(), 0);
    std::string ver;
    for (const std::string& line : RunLines("cmd.exe", "/c ver")) ver += line + "\n";
    std::smatch m;
    ASSERT_TRUE(std::regex_search(ver, m, std::regex("(\\d+)\\.(\\d+)\\.(\\d+)"))) << ver;
    const std::string minor = m[2].str().size() < 2 ? "0" + m[2].str() : m[2].str();
    EXPECT_EQ(Text(osid::kInternalVersion), m[1].str() + "." + minor);
    EXPECT_EQ(Text(osid::kBuildLevel), m[3].str());
    EXPECT_EQ(Text(osid::kHostOsCategory), "Microsoft Windows");
#ifdef _WIN64
    const bool onWin64 = true;
#else
    // A 32-bit build counts as running on 64-bit Windows only under WOW64. A failed IsWow64Process
    // counts as 32-bit.
    BOOL wow64 = FALSE;
    const bool onWin64 = IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
    EXPECT_EQ(Text(osid::kPlatform), onWin64 ? "AMD64" : "");  // a 32-bit Windows stores none

    // Only the first output line is compared, and ComparePaths returns 0 when the two paths name
    // the same place.
    const std::vector<std::string> windir = RunLines("cmd.exe", "/c echo %windir%");
    ASSERT_FALSE(windir.empty());
    EXPECT_EQ(ComparePaths(Text(osid::kBaseDir), windir[0]), 0) << Text(osid::kBaseDir) << " / " << windir[0];
}

TEST_F(OsStepWin, RegistryValuesAgreeWithReg) {
    CHWWin32 detector(m_Store, nullptr, m_Host);
    ASSERT_EQ(detector.VDetectOS(), 0);
    const char kNT[] = "HKLM\\Software\\Microsoft\\Windows NT\\CurrentVersion";
    EXPECT_EQ(Text(osid::kDefaultUserName), RegQuery(kNT, "RegisteredOwner"));
    EXPECT_EQ(Text(osid::kDefaultOrganisationName), RegQuery(kNT, "RegisteredOrganization"));
    EXPECT_EQ(WinGetRegisteredOwner(), RegQuery(kNT, "RegisteredOwner"));
    EXPECT_EQ(Text(osid::kWindowsSerial), RegQuery("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion", "ProductId"));
    const std::string bootDir = RegQuery("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Setup", "BootDir");
    // The drive letter is the first character of BootDir, e.g. "C:\" gives 'C'. A missing value
    // expects a space.
    EXPECT_EQ(WinGetBootDriveLetter(), bootDir.empty() ? ' ' : bootDir[0]);

    // The bias Wine derives from the host's zone, as reg prints the DWORD.
    const std::string active =
        RegQuery("HKLM\\System\\CurrentControlSet\\Control\\TimeZoneInformation", "ActiveTimeBias");
    if (!active.empty()) {
        // Base 0 parses the "0x..." form that reg prints, and the cast makes large DWORDs
        // negative: 0xffffff88 gives -120. That is the signed text the store must hold. The check
        // is skipped when reg shows no such value.
        const int32_t bias = static_cast<int32_t>(std::stoul(active, nullptr, 0));
        EXPECT_EQ(Text(osid::kTimeZoneBias), std::to_string(bias));
    }
    EXPECT_FALSE(Text(osid::kTimeZone).empty());

    // The environment holds this process's PATH.
    const std::vector<std::string> names = Values(osid::kEnvironmentName);
    // Either spelling is accepted. The index of the name in the name list is also the index of its
    // value in the value list.
    const auto path = std::find_if(names.begin(), names.end(), [](const std::string& n) { return n == "PATH" || n == "Path"; });
    ASSERT_NE(path, names.end());
    EXPECT_EQ(Text(osid::kEnvironmentValue, static_cast<int32_t>(path - names.begin())),
              GetProcessEnvVar(*path));
    // Any "Error" in the debug log fails the test and prints the whole buffer.
    EXPECT_EQ(m_Logger->BufferedText().find("Error"), std::string::npos) << m_Logger->BufferedText();
}

TEST_F(OsStepWin, ShellVersionComesFromTheFile) {
    std::string version, description;
    // The true form of the Windows directory is joined directly to a file name here, unlike the
    // false form used with "\\" further down.
    const std::string explorer = WinGetWindowsDirectory(true) + "explorer.exe";
    ASSERT_TRUE(GetFileVersionStrings(explorer, &version, &description));
    EXPECT_FALSE(version.empty());
    // The version must hold at most one dot, so only a major and minor part are accepted.
    EXPECT_LE(std::count(version.begin(), version.end(), '.'), 1);
    // A failing call must return false and also leave version empty, not keep the earlier result.
    EXPECT_FALSE(GetFileVersionStrings(explorer + ".missing", &version, &description));
    EXPECT_TRUE(version.empty());
}

// Of the three tags, only the one directly in the vendor folder with a lower-case extension may be
// stored, and only once. The subfolder and the upper-case extension are both passed over.
TEST_F(OsStepWin, TagFilesOfTheDataFolderAreParsedOnce) {
    char common[MAX_PATH] = {};
    ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, common), S_OK);
    const std::filesystem::path vendor = std::filesystem::path(common) / "TallyTagVendor";
    WriteTag(vendor / "Ledger.swidtag", "Ledger In Data");
    WriteTag(vendor / "deeper" / "Hidden.swidtag", "Too Deep");
    WriteTag(vendor / "Upper.SWIDTAG", "Upper Case");

    CHWWin32 detector(m_Store, nullptr, m_Host);
    ASSERT_EQ(detector.VDetectOS(), 0);
    // The folder is removed right after detection, so a failed check leaves no files behind.
    std::filesystem::remove_all(vendor);

    const std::vector<std::string> titles = Values(kIdTagTitle);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Ledger In Data"), 1);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Too Deep"), 0);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Upper Case"), 0);
    const std::vector<std::string> paths = Values(kIdTagPath);
    // The expected name is written in lower case on purpose; ComparePaths must still match it
    // against the spelling on disk.
    const std::string want = (vendor / "ledger.swidtag").string();
    EXPECT_EQ(std::count_if(paths.begin(), paths.end(), [&](const std::string& p) { return ComparePaths(p, want) == 0; }), 1);
    // The walk later meets the same file under another spelling: not again.
    EXPECT_TRUE(detector.GetProcessedTagFiles().Paths().count(paths.empty() ? std::string() : paths[0]));
}

TEST_F(OsStepWin, AssociationsAddTheirProgramDirectories) {
    // The test folder sits in the parent of the Windows directory, and its "Editor Dir" has a
    // space so that the quoted command form is tested.
    const std::filesystem::path base = std::filesystem::path(WinGetWindowsDirectory(true)).parent_path() / "TallyAssoc";
    std::filesystem::create_directories(base / "Editor Dir");
    std::filesystem::create_directories(base / "Server");
    SetDefaultValue(HKEY_CLASSES_ROOT, "TallyAssoc.File\\shell\\open\\command",
                    "\"" + (base / "Editor Dir" / "edit.exe").string() + "\" \"%1\"");
    // An unquoted print command whose folder never exists must not add that folder.
    SetDefaultValue(HKEY_CLASSES_ROOT, "TallyAssoc.File\\shell\\print\\command",
                    (base / "Missing" / "p.exe").string() + " /p %1");
    SetDefaultValue(HKEY_CLASSES_ROOT, "CLSID\\{6C1E8A20-3C55-4F7B-9A51-2D0E7C1B9F31}\\InprocServer32",
                    (base / "Server" / "srv.dll").string());

    CHWWin32 detector(m_Store, nullptr, m_Host);
    // Keys and folders are deleted before any check, so they go even when a check fails; the
    // global list keeps what the detector found.
    ASSERT_EQ(detector.VDetectOS(), 0);
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "TallyAssoc.File");
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "CLSID\\{6C1E8A20-3C55-4F7B-9A51-2D0E7C1B9F31}");
    std::filesystem::remove_all(base);

    auto listed = [](const std::filesystem::path& dir) {
        return std::count_if(g_AssociatedDirs.begin(), g_AssociatedDirs.end(),
                             [&](const std::string& d) { return ComparePaths(d, dir.string()) == 0; });
    };
    // A count of exactly 1 also proves that no directory was added twice.
    EXPECT_EQ(listed(base / "Editor Dir"), 1);
    EXPECT_EQ(listed(base / "Server"), 1);
    EXPECT_EQ(listed(base / "Missing"), 0);
}

// The locale group against what the system's locale functions answer.
TEST_F(OsStepWin, LocaleGroupAgreesWithTheLocaleFunctions) {
    CHWWin32 detector(m_Store, nullptr, m_Host);
    ASSERT_EQ(detector.VDetectOS(), 0);
    LCID lcid = GetThreadLocale();
    // Zero falls back to 1033, i.e. 0x409: primary id 9 and sub id 1.
    if (lcid == 0) lcid = 1033;
    CParameters name;
    ASSERT_TRUE(m_Store.GetValue(osid::kLocaleName, nullptr, name));
    EXPECT_EQ(name.GetEnum(), static_cast<int32_t>(lcid));
    EXPECT_EQ(Text(osid::kLocalePrimaryID), std::to_string(PRIMARYLANGID(LANGIDFROMLCID(lcid))));
    EXPECT_EQ(Text(osid::kLocaleSubID), std::to_string(SUBLANGID(LANGIDFROMLCID(lcid))));
    char country[16] = {};
    ASSERT_GT(GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_ICOUNTRY, country, sizeof country), 0);
    // atoi drops any leading zeros of the country text before it is compared with the stored
    // number.
    EXPECT_EQ(Text(osid::kLocaleCountryCode), std::to_string(atoi(country)));
    // Middle East is set from Windows 2000 on; Far East only with DBCS.
    CParameters features;
    ASSERT_TRUE(m_Store.GetValue(osid::kLocaleFeatures, nullptr, features));
    // Bit 1 is always expected; bit 0 only when SM_DBCSENABLED is non-zero.
    EXPECT_EQ(features.GetBitmap(), (GetSystemMetrics(SM_DBCSENABLED) ? 1u : 0u) | 2u);
}

// The screen-saver and shell readers run only for the desktop versions the
// step names 10 to 15: Wine reports 5.2.3790 to a program whose Version is
// "winxp64" under its application defaults. This test runs itself again in
// a copy of this program that Wine treats so, and checks there.
const char kXpChild[] = "TM_XP64_CHILD";
const char kXpProgram[] = "tm_os_xp64.exe";

// Reads the description in the file's first listed translation. For language 0x0409 and code page
// 0x04b0 the query is "\StringFileInfo\040904b0\FileDescription". A missing version block or
// translation gives an empty string.
std::string FileDescription(const std::string& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    std::vector<char> data(size);
    if (size == 0 || !GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return {};
    WORD* translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length) ||
        length < 4)
        return {};
    char query[64];
    snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\FileDescription", translation[0], translation[1]);
    char* text = nullptr;
    return VerQueryValueA(data.data(), query, reinterpret_cast<void**>(&text), &length) && text ? text : "";
}

// The parent prepares the copy and the registry, then runs the copy. The copy takes the branch
// below because of the environment variable, and its exit code decides the result.
TEST_F(OsStepWin, ScreenSaverAndShellOfAnXpDesktop) {
    const std::string windows = WinGetWindowsDirectory(false);
    const std::string saver = windows + "\\system32\\taskmgr.exe";  // one with a description
    if (GetEnvironmentVariableA(kXpChild, nullptr, 0) != 0) {
        const COSVersionInfo* os = GetOSVersionInfo();
        ASSERT_EQ(os->m_MajorVersion, 5u);
        ASSERT_EQ(os->m_MinorVersion, 2u);
        CHWWin32 detector(m_Store, nullptr, m_Host);
        ASSERT_EQ(detector.VDetectOS(), 0);
        EXPECT_EQ(ComparePaths(Text(osid::kScreenSaverProgram), saver), 0) << Text(osid::kScreenSaverProgram);
        EXPECT_EQ(Text(osid::kScreenSaverName), FileDescription(saver));
        EXPECT_FALSE(Text(osid::kScreenSaverName).empty());
        const std::string shell = windows + "\\explorer.exe";
        EXPECT_EQ(ComparePaths(Text(osid::kActiveShell), shell), 0) << Text(osid::kActiveShell);
        EXPECT_EQ(Text(osid::kActiveShellDescription), FileDescription(shell));
        EXPECT_FALSE(Text(osid::kActiveShellDescription).empty());
        const std::string version = Text(osid::kActiveShellVersion);
        EXPECT_FALSE(version.empty());
        EXPECT_LE(std::count(version.begin(), version.end(), '.'), 1);
        return;
    }
    // Without the desktop versions neither reader runs.
    CHWWin32 here(m_Store, nullptr, m_Host);
    ASSERT_EQ(here.VDetectOS(), 0);
    EXPECT_FALSE(Has(osid::kScreenSaverProgram));
    EXPECT_FALSE(Has(osid::kActiveShell));

    char self[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tm_os_xp64";
    std::filesystem::create_directories(dir);
    // Wine's application defaults are keyed by file name, so the copy must carry exactly
    // kXpProgram.
    const std::filesystem::path copy = dir / kXpProgram;
    std::filesystem::copy_file(self, copy, std::filesystem::copy_options::overwrite_existing);
    const std::string defaults = std::string("Software\\Wine\\AppDefaults\\") + kXpProgram;
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, defaults.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // 8 bytes is "winxp64" with its NUL.
    RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>("winxp64"), 8);
    RegCloseKey(key);
    // The screen saver is set before the child starts, so the child's reader finds taskmgr.exe
    // there.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_WRITE, &key), ERROR_SUCCESS);
    RegSetValueExA(key, "SCRNSAVE.EXE", 0, REG_SZ, reinterpret_cast<const BYTE*>(saver.c_str()),
                   static_cast<DWORD>(saver.size() + 1));
    RegCloseKey(key);

    // The filter makes the child run only this test.
    std::string line = "\"" + copy.string() + "\" --gtest_filter=OsStepWin.ScreenSaverAndShellOfAnXpDesktop";
    // A null environment in CreateProcessA makes the child inherit this variable.
    SetEnvironmentVariableA(kXpChild, "1");
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // code starts at 1, so a process that never starts or does not end within 120 seconds counts
    // as a failure.
    DWORD code = 1;
    if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    // Cleanup runs whatever the child did, before the result is checked.
    SetEnvironmentVariableA(kXpChild, nullptr);
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_WRITE, &key) == ERROR_SUCCESS) {
        RegDeleteValueA(key, "SCRNSAVE.EXE");
        RegCloseKey(key);
    }
    // RegDeleteTreeA clears the key's values and subkeys; RegDeleteKeyA then removes the key
    // itself.
    RegDeleteTreeA(HKEY_CURRENT_USER, defaults.c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, defaults.c_str());
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    EXPECT_EQ(code, 0u) << "the copy that runs as 5.2.3790 failed; its output is above";
}

}  // namespace
