// Installed applications under Wine: two packages built with an outside tool
// and installed by the system's installer, plus registry entries the tests
// seed in both views; and the cluster step on stand-in functions.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/CodePage.h"
#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/OSVersionInfo.h"
#include "core/Parameters.h"
#include "core/WmiQuery.h"
#include "core/win/WmiFakeRows.h"
#include "core/ScanLogger.h"
#include "detect/cpu/win/VirtualMachineWin.h"
#include "detect/detector/FakeDetectorHost.h"
#include "detect/detector/win/DllBindings.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/software/InstalledApps.h"
#include "detect/software/PackageInfo.h"
#include "detect/software/SoftwareIds.h"
#include "detect/software/win/ClusterWin.h"
#include "detect/software/win/InstalledAppsWin.h"
#include "detect/software/win/SoftwareIdTagsWin.h"
#include "detect/software/win/SqlInstancesWin.h"
#include "../SwidTagText.h"

namespace {

// Attribute ids the tag search stores per tag found. The wide-folder test finds an instance by its
// title, then reads the path stored at that same instance.
constexpr int32_t kIdTagTitle = 0x1831;
constexpr int32_t kIdTagPath = 0x183C;

// Both paths sit under HKEY_LOCAL_MACHINE and end in a backslash, so a product code can be
// appended directly as the subkey name.
const char kUninstall[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char kArpCache[] = "Software\\Microsoft\\Windows\\CurrentVersion\\App Management\\ARPCache\\";

// GetPackageInfo returns the member's address, so files and directories recorded during detection
// stay readable through m_Packages afterwards.
class CPackageHost : public CFakeDetectorHost {
public:
    CPackageInfo* GetPackageInfo() override { return &m_Packages; }
    CPackageInfo m_Packages;
};

// Goes through unsigned char so bytes above 127 never reach tolower as negative values. It gives
// the lowercase form in which the package test expects directory names in the package table.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(tolower(c)); });
    return text;
}

// The Property table as msiinfo exported it.
std::map<std::string, std::string> ReadProperties(const std::string& file) {
    std::map<std::string, std::string> properties;
    std::ifstream in(file);
    std::string line;
    // The first three lines are headers and are skipped by count, and any later line without a tab
    // is skipped too. A line splits at its first tab, so a value may hold tabs, and a repeated
    // name keeps its last value. A missing file gives an empty map.
    for (int n = 0; std::getline(in, line); ++n) {
        // Dropping a trailing carriage return makes CRLF files give the same keys and values as LF
        // files.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t tab = line.find('\t');
        if (n < 3 || tab == std::string::npos) continue;  // column names, types, table name
        properties[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return properties;
}

// Waits up to 300000 ms. It returns the child's exit code, or GetLastError's code when the process
// cannot start, or 0xFFFFFFFF when the wait runs out. Any nonzero result therefore means no clean
// run. A child that times out is not ended; only its handles are closed.
DWORD RunProgram(const std::string& commandLine) {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // CreateProcessA may write into its command-line buffer, so it gets a writable copy with its
    // own NUL rather than the string's const data.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back(0);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return GetLastError();
    DWORD code = 0xFFFFFFFF;
    // The exit code is read only once the process has ended; otherwise code keeps 0xFFFFFFFF.
    if (WaitForSingleObject(pi.hProcess, 300000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code;
}

// n is the length without the NUL on success, or the size needed when the buffer is too small. So
// both 0 and n >= MAX_PATH fall back to the path as given.
std::string WindowsPath(const std::string& path) {
    char full[MAX_PATH] = {};
    const DWORD n = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
    return n > 0 && n < MAX_PATH ? std::string(full, n) : path;
}

// One test package per architecture. msi is its full path, properties its Property table, and
// installed is true only if msiexec /i returned 0. Only installed probes are removed when the
// suite ends.
struct SProbe {
    const char* arch;
    std::string msi;
    std::map<std::string, std::string> properties;
    bool installed = false;
};

// Registry keys a test makes in one view and removes again, deepest first.
class CSeededKeys {
public:
    // Only keys that Create made new are deleted, in reverse order of creation and each in the
    // view it was made in. Keys that existed before stay, and failed deletes are ignored.
    ~CSeededKeys() {
        for (auto k = m_Keys.rbegin(); k != m_Keys.rend(); ++k) RegDeleteKeyExA(HKEY_LOCAL_MACHINE, k->first.c_str(), k->second, 0);
    }
    // Size is in bytes and passed on unchanged. The result is false when the key cannot be opened
    // or the write fails. A newly created key is recorded for deletion even when the write then
    // fails.
    bool Set(const std::string& path, REGSAM view, const char* name, DWORD type, const void* data, DWORD size) {
        HKEY key = Create(path, view);
        if (!key) return false;
        const LONG rc = RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size);
        RegCloseKey(key);
        return rc == ERROR_SUCCESS;
    }
    bool SetText(const std::string& path, REGSAM view, const char* name, const std::string& text) {
        // The + 1 stores the terminating NUL with the REG_SZ value.
        return Set(path, view, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
    }
    // Through the wide call, for texts the code page cannot hold.
    bool SetWideText(const std::string& path, REGSAM view, const wchar_t* name, const std::wstring& text) {
        HKEY key = Create(path, view);
        if (!key) return false;
        // The size counts the wide NUL and is given in bytes, hence the factor of sizeof(wchar_t).
        const LONG rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        return rc == ERROR_SUCCESS;
    }

private:
    HKEY Create(const std::string& path, REGSAM view) {
        HKEY key = nullptr;
        DWORD disposition = 0;
        // The view flag is combined with KEY_ALL_ACCESS, so the 64-bit or 32-bit registry view is
        // chosen explicitly whatever the test's own bitness.
        if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &key,
                            &disposition) != ERROR_SUCCESS)
            return nullptr;
        // An opened existing key is not recorded and so outlives the test. A path set twice is
        // recorded once, because the second call finds it existing.
        if (disposition == REG_CREATED_NEW_KEY) m_Keys.emplace_back(path, view);
        return key;
    }

    std::vector<std::pair<std::string, REGSAM>> m_Keys;
};

class InstalledAppsWin : public ::testing::Test {
protected:
    // Definitions load once per process, and only if none are loaded yet. A failed read ends the
    // suite's setup.
    static void SetUpTestSuite() {
        if (g_HwDefinitions.GetAll().GetCount() == 0) {
            ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
        }
    }
    // Quietly uninstalls each probe that InstalledProbes marked installed; the exit code is
    // ignored.
    static void TearDownTestSuite() {
        for (SProbe& p : Probes())
            if (p.installed) RunProgram("msiexec /x \"" + p.msi + "\" /qn");
    }
    // The packages this system can install: a 32-bit Windows takes no x64 one.
    static std::vector<SProbe>& Probes() {
        // One vector for the whole process. InstalledProbes writes install results into it, and
        // TearDownTestSuite reads them back from it.
        static std::vector<SProbe> probes =
            WinGetWin64Architecture() != 0
                ? std::vector<SProbe>{SProbe{"x64", {}, {}, false}, SProbe{"x86", {}, {}, false}}
                : std::vector<SProbe>{SProbe{"x86", {}, {}, false}};
        return probes;
    }
    // Installed by the first test that needs them (installing costs seconds
    // emulated), removed after the suite.
    static const std::vector<SProbe>& InstalledProbes() {
        // The function-local static runs the lambda only on the first call. Later tests get the
        // same vector without installing again.
        static const bool tried = [] {
            for (SProbe& p : Probes()) {
                const std::string base = std::string(TM_BINARY_DIR) + "/testdata/probe/probe-" + p.arch;
                p.properties = ReadProperties(base + ".property.txt");
                // No property file means the package was not built. It then stays uninstalled with
                // an empty msi path, which makes the package test skip.
                if (p.properties.empty()) continue;
                p.msi = WindowsPath(base + ".msi");
                // Any nonzero code counts as not installed, including RunProgram's own failure
                // values.
                p.installed = RunProgram("msiexec /i \"" + p.msi + "\" /qn") == 0;
            }
            return true;
        }();
        (void)tried;
        return Probes();
    }

    // Each test logs at debug level, so it can search the buffered log and print it when an
    // assertion fails.
    void SetUp() override {
        SetLogLevel(kScanLogDebug);
        m_Logger = StartLogging(false);
    }
    // Turning logging off again keeps one test's level from carrying over into the next.
    void TearDown() override {
        StopLogging();
        SetLogLevel(kScanLogOff);
    }

    // Both passes, as the operating-system step runs them; then, when asked,
    // the tag search over the installation directories they found.
    void Detect(bool tags = false) {
        // Every call builds a fresh detector and restarts m_Index at instance 0. Both passes share
        // m_Index and m_Apps, so the second pass numbers on after the first. Pass 1 runs only on a
        // 64-bit system.
        CHWWin32 detector(m_Store, nullptr, m_Host);
        m_Index = CHwIndex::Single(0);
        detector.DetectInstalledApps(m_Index, m_Apps, 0);
        if (WinGetWin64Architecture() != 0) detector.DetectInstalledApps(m_Index, m_Apps, 1);
        // Read after both passes, so locations from either view are kept.
        m_Locations = detector.GetInstallLocations();
        if (tags) GetSoftwareIdentificationTags(detector);
    }
    // A value never stored reads as empty text; the tests use that to check that nothing was
    // stored.
    std::string Text(int32_t id, int32_t instance) const {
        const CHwIndex index = CHwIndex::Single(instance);
        return m_Store.GetValueText(id, &index);
    }
    // The instances stored with this product code.
    std::vector<int32_t> InstancesOf(const std::string& code) const {
        std::vector<int32_t> found;
        // After detection GetAt(1) is the next free instance. The updates test shows this:
        // starting at 5, two rows leave 7. Codes are compared as exact, case-sensitive text.
        for (int32_t i = 0; i < m_Index.GetAt(1); ++i)
            if (Text(appid::kProductCode, i) == code) found.push_back(i);
        return found;
    }

    // Per-test state. Detect fills m_Store, m_Index, m_Apps and m_Locations, while the host's
    // package table collects the files it records.
    CHwRoot m_Store;
    CPackageHost m_Host;
    CHwIndex m_Index;
    CAppInfoHash m_Apps;
    std::set<std::string> m_Locations;
    CScanLogger* m_Logger = nullptr;
};

TEST_F(InstalledAppsWin, InstalledPackagesAppearOnceWithTheInstallerValuesAndTheirFiles) {
    // The first call to InstalledProbes installs the packages. The test runs only if every probe
    // for this system was installed.
    for (const SProbe& p : InstalledProbes())
        if (!p.installed) GTEST_SKIP() << "probe package " << p.arch << " not built or not installed (wixl, msitools)";
    Detect();
    std::vector<std::string> directories;
    m_Host.m_Packages.GetDirectories(directories);
    for (const SProbe& p : Probes()) {
        SCOPED_TRACE(p.arch);
        // at() throws if the name is absent. Installed implies a non-empty property map, but not
        // that this key is in it.
        const std::string code = p.properties.at("ProductCode");
        const std::vector<int32_t> found = InstancesOf(code);
        // Exactly one instance means the two registry passes did not both store the product.
        ASSERT_EQ(found.size(), 1u) << m_Logger->BufferedText();
        const int32_t n = found[0];
        // m_Apps maps a product code to the instance it was stored at.
        EXPECT_EQ(m_Apps.at(code), n);
        EXPECT_EQ(Text(appid::kDescription, n), p.properties.at("ProductName"));
        EXPECT_EQ(Text(appid::kVersion, n), p.properties.at("ProductVersion"));
        EXPECT_EQ(Text(appid::kPublisher, n), p.properties.at("Manufacturer"));
        EXPECT_EQ(Text(appid::kProductID, n), p.properties.at("ProductID"));
        EXPECT_EQ(Text(appid::kPackageType, n), "MSI");
        // The install folder is where the installer put the files.
        const std::string folder = Text(appid::kInstallDir, n);
        ASSERT_FALSE(folder.empty());
        EXPECT_EQ(m_Locations.count(folder), 1u);
        // The install folder ends in a backslash, so file names are appended directly. Below, the
        // directory check strips it to get the folder itself.
        const std::string program = folder + "probe.exe";
        ASSERT_NE(GetFileAttributesA(program.c_str()), INVALID_FILE_ATTRIBUTES) << program;
        // GetPackageIndex maps a full file path to the instance of the package that owns it. All
        // three files must map to this product's instance.
        for (const std::string& file : {program, folder + "Read Me.txt", folder + "data\\table.dat"})
            EXPECT_EQ(m_Host.m_Packages.GetPackageIndex(file, false), n) << file;
        // Each directory must appear exactly once in the package table in lowercase: the folder
        // without its backslash, and its data subfolder.
        for (const std::string& dir : {folder.substr(0, folder.size() - 1), folder + "data"})
            EXPECT_EQ(std::count(directories.begin(), directories.end(), Lower(dir)), 1) << dir;
        // The installer's own key for it has the packed name.
        HKEY key = nullptr;
        // PackMsiGuid turns the product code into the packed form used as this key's name. The key
        // is read through the 64-bit view.
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("SOFTWARE\\Classes\\Installer\\Products\\" + PackMsiGuid(code)).c_str(),
                                0, KEY_READ | KEY_WOW64_64KEY, &key),
                  ERROR_SUCCESS);
        if (key) RegCloseKey(key);
    }
    // Any "Error: " text in the log fails the test, even when every value matched.
    EXPECT_EQ(m_Logger->BufferedText().find("Error: "), std::string::npos);
}

TEST_F(InstalledAppsWin, EachViewIsReadOnceAndUsageNeedsAWholeRecord) {
    // Only a 64-bit system has both registry views.
    if (WinGetWin64Architecture() == 0) GTEST_SKIP() << "needs a 64-bit system";
    CSeededKeys keys;
    // A 552-byte record holds its size at offset 0, a byte count at 8, a last-used time at 16 and
    // a run count at 24. All other bytes are zero.
    std::vector<uint8_t> full(552, 0);
    const uint32_t size = 552, times = 9;
    // 5 * 1024 * 1024 = 5242880 bytes, expected back as 5120, that is 5242880 / 1024.
    const uint64_t bytes = 5 * 1024 * 1024, lastUsed = 0x01D0000000000000ull;
    memcpy(full.data(), &size, 4);
    memcpy(full.data() + 8, &bytes, 8);
    memcpy(full.data() + 16, &lastUsed, 8);
    memcpy(full.data() + 24, &times, 4);
    const struct {
        const char* code;
        REGSAM view;
        DWORD usageBytes;
    } kEntries[] = {{"TmProbeWide", KEY_WOW64_64KEY, 552}, {"TmProbeNarrow", KEY_WOW64_32KEY, 8}};
    for (const auto& e : kEntries) {
        ASSERT_TRUE(keys.SetText(std::string(kUninstall) + e.code, e.view, "DisplayName", std::string("Name ") + e.code));
        ASSERT_TRUE(keys.Set(std::string(kArpCache) + e.code, e.view, "SlowInfoCache", REG_BINARY, full.data(),
                             e.usageBytes));
    }
    Detect();
    const std::vector<int32_t> wide = InstancesOf("TmProbeWide"), narrow = InstancesOf("TmProbeNarrow");
    ASSERT_EQ(wide.size(), 1u);
    ASSERT_EQ(narrow.size(), 1u);
    EXPECT_EQ(Text(appid::kDescription, narrow[0]), "Name TmProbeNarrow");
    EXPECT_EQ(Text(appid::kPackageType, wide[0]), "Windows App");
    // 9 comes from offset 24.
    EXPECT_EQ(Text(appid::kExeCount, wide[0]), "9");
    EXPECT_EQ(Text(appid::kSize, wide[0]), "5120");
    // The raw time is only checked to yield some text; its exact rendering is not fixed here.
    EXPECT_FALSE(Text(appid::kLastExecuted, wide[0]).empty());
    // Eight bytes name the record's size but hold none of its fields.
    EXPECT_EQ(Text(appid::kExeCount, narrow[0]), "");
    EXPECT_EQ(Text(appid::kSize, narrow[0]), "");
}

// An installation directory named outside the code page came back from the
// ANSI read as "...\\Tally??App", which names no folder, and its tag was
// never found: it is read as wide text and reached by its short name.
TEST_F(InstalledAppsWin, ATagInAnInstallFolderNamedOutsideTheCodePageIsFound) {
    // Under the single-byte code page 1252, the folder name below has characters the ANSI text
    // cannot hold.
    ASSERT_EQ(GetACP(), 1252u) << "the Wine runners set code page 1252";
    wchar_t temp[MAX_PATH] = {};
    const DWORD n = GetTempPathW(MAX_PATH, temp);
    ASSERT_TRUE(n > 0 && n < MAX_PATH);
    // The two escaped characters have no mapping in code page 1252.
    const std::wstring folder = std::wstring(temp) + L"Tally\u65E5\u672CApp";
    // A folder left by an earlier run is reused.
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    const std::wstring tag = folder + L"\\probe.swidtag";
    const std::string bytes = kSwidTagHead + std::string("<swid:product_title>Wide Folder Tag</swid:product_title>") +
                              kSwidTagTail;
    // The file is written through the wide API, because the folder has no ANSI spelling.
    HANDLE h = CreateFileW(tag.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    // At scope exit the file and then the folder are removed, even when an ASSERT below returns
    // early. The object is declared before the written-size check, so a short write still cleans
    // up.
    struct SRemove {
        std::wstring file, folder;
        ~SRemove() {
            DeleteFileW(file.c_str());
            RemoveDirectoryW(folder.c_str());
        }
    } remove{tag, folder};
    ASSERT_EQ(written, bytes.size());
    wchar_t shortTag[MAX_PATH] = {};
    // The short form names the same file in characters the code page can hold. It is the reference
    // the stored path is compared against.
    const DWORD shortLength = GetShortPathNameW(tag.c_str(), shortTag, MAX_PATH);
    ASSERT_TRUE(shortLength > 0 && shortLength < MAX_PATH);

    CSeededKeys keys;
    const std::string key = std::string(kUninstall) + "TmProbeWideFolder";
    ASSERT_TRUE(keys.SetText(key, KEY_WOW64_64KEY, "DisplayName", "Wide Folder App"));
    // The location is written as wide text, wrapped in quotes and ending in a backslash. The test
    // expects the tag to be found anyway.
    ASSERT_TRUE(keys.SetWideText(key, KEY_WOW64_64KEY, L"InstallLocation", L"\"" + folder + L"\\\""));
    Detect(true);
    ASSERT_EQ(InstancesOf("TmProbeWideFolder").size(), 1u);
    // Every tag instance is scanned for the title. Exactly one match is expected, and its stored
    // path is kept.
    const int32_t tags = m_Store.GetInstanceCount(kIdTagTitle);
    std::vector<std::string> found;
    for (int32_t i = 0; i < tags; ++i)
        if (Text(kIdTagTitle, i) == "Wide Folder Tag") found.push_back(Text(kIdTagPath, i));
    ASSERT_EQ(found.size(), 1u) << m_Logger->BufferedText();
    // Stored by a spelling that opens the file.
    wchar_t foundShort[MAX_PATH] = {};
    // The stored path is ANSI text. Converted back to wide and shortened, it must name the same
    // file as the short path taken earlier, compared without regard to case.
    const DWORD foundLength = GetShortPathNameW(AnsiToWide(found[0]).c_str(), foundShort, MAX_PATH);
    ASSERT_TRUE(foundLength > 0 && foundLength < MAX_PATH) << found[0];
    EXPECT_EQ(lstrcmpiW(foundShort, shortTag), 0) << found[0];
}

// A usage record of unknown markers and values out of range stores none of
// them, while the product itself is stored.
TEST_F(InstalledAppsWin, UsageOfUnknownOrOutOfRangeValuesIsLeftOut) {
    CSeededKeys keys;
    std::vector<uint8_t> record(552, 0);
    // times has its top bit set, bytes is all ones and lastUsed is the largest signed 64-bit
    // value. The test expects none of them to be stored.
    const uint32_t size = 552, times = 0x80000000u;
    const uint64_t bytes = ~0ull, lastUsed = 0x7FFFFFFFFFFFFFFFull;
    memcpy(record.data(), &size, 4);
    memcpy(record.data() + 8, &bytes, 8);
    memcpy(record.data() + 16, &lastUsed, 8);
    memcpy(record.data() + 24, &times, 4);
    const REGSAM view = KEY_WOW64_64KEY;
    ASSERT_TRUE(keys.SetText(std::string(kUninstall) + "TmProbeUnknown", view, "DisplayName", "Unknown Usage"));
    ASSERT_TRUE(keys.Set(std::string(kArpCache) + "TmProbeUnknown", view, "SlowInfoCache", REG_BINARY, record.data(),
                         static_cast<DWORD>(record.size())));
    Detect();
    const std::vector<int32_t> found = InstancesOf("TmProbeUnknown");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(Text(appid::kDescription, found[0]), "Unknown Usage");
    // A false from GetValue means the attribute is absent, not merely empty. If a value was
    // stored, p's text goes into the failure message.
    for (int32_t id : {appid::kSize, appid::kExeCount, appid::kLastExecuted}) {
        CParameters p;
        const CHwIndex at = CHwIndex::Single(found[0]);
        EXPECT_FALSE(m_Store.GetValue(id, &at, p)) << std::hex << id << " " << p.ToString();
    }
}

TEST_F(InstalledAppsWin, SqlServerEditionsComeFromBothViews) {
    if (WinGetWin64Architecture() == 0) GTEST_SKIP() << "needs a 64-bit system";
    CSeededKeys keys;
    // Instance names and each instance's Setup key live under this root in both views.
    const std::string server = CSqlInstanceManager::kServerKey;
    const struct {
        REGSAM view;
        const char* instance;
        const char* edition;
        const char* type;
        const char* code;
    } kInstances[] = {
        {KEY_WOW64_64KEY, "MSSQL10_50.TMWIDE", "Standard Edition", "Advanced", "{TM-SQL-WIDE}"},
        {KEY_WOW64_32KEY, "MSSQL10.TMNARROW", "Express Edition", "Express with Tools", "{TM-SQL-NARROW}"},
    };
    for (const auto& i : kInstances) {
        // Instance Names\SQL maps each instance name to its own key name; here both are the same
        // string.
        ASSERT_TRUE(keys.SetText(server + "\\Instance Names\\SQL", i.view, i.instance, i.instance));
        const std::string setup = server + "\\" + i.instance + "\\Setup";
        ASSERT_TRUE(keys.SetText(setup, i.view, "Edition", i.edition));
        ASSERT_TRUE(keys.SetText(setup, i.view, "EditionType", i.type));
        ASSERT_TRUE(keys.SetText(setup, i.view, "ProductCode", i.code));
        // An uninstall entry under the same product code lets detection attach this instance's
        // edition to the stored product.
        ASSERT_TRUE(keys.SetText(std::string(kUninstall) + i.code, i.view, "DisplayName", "SQL Server"));
    }
    // The manager is built after the keys are seeded, and the checks below expect it to see
    // instances from both views.
    const CSqlInstanceManager sql;
    EXPECT_TRUE(sql.HasInstances());
    // The expected texts: the edition alone for one instance, edition plus edition type for the
    // other, both ending in " x64". An unknown code gives empty text.
    EXPECT_EQ(sql.GetInstanceEditionFromGUIDHashMap("{TM-SQL-WIDE}"), "Standard Edition x64");
    EXPECT_EQ(sql.GetInstanceEditionFromGUIDHashMap("{TM-SQL-NARROW}"), "Express Edition Express with Tools x64");
    EXPECT_EQ(sql.GetInstanceEditionFromGUIDHashMap("{TM-SQL-NONE}"), "");
    Detect();
    for (const auto& i : kInstances) {
        const std::vector<int32_t> found = InstancesOf(i.code);
        ASSERT_EQ(found.size(), 1u) << i.code;
        // The description is the display name, a space, then the edition the manager reports for
        // that code.
        EXPECT_EQ(Text(appid::kDescription, found[0]), "SQL Server " + sql.GetInstanceEditionFromGUIDHashMap(i.code));
    }
}

// Stand-in installer functions in the MSI binding's table: two products it
// knows, the first with two patches; restored on destruction.
class CFakeMsi {
public:
    static constexpr char kFirst[] = "{7A11E000-0000-4000-8000-00000000000A}";
    static constexpr char kSecond[] = "{7A11E000-0000-4000-8000-00000000000B}";
    static constexpr const char* kPatches[] = {"{7A11E000-0000-4000-8000-0000000000P1}",
                                               "{7A11E000-0000-4000-8000-0000000000P2}"};
    // Copies every entry of the binding's table, then replaces three. With no binding nothing
    // changes and Ok() is false.
    CFakeMsi() : m_Binding(GetMsiBinding()) {
        if (!m_Binding) return;
        for (size_t i = 0; i < CDllBinding::kMaxEntries; ++i) m_Saved[i] = m_Binding->m_Entries[i];
        // The cast goes through void* to turn a function pointer into FARPROC.
        m_Binding->m_Entries[kMsiGetProductInfoA] = reinterpret_cast<FARPROC>(reinterpret_cast<void*>(ProductInfo));
        m_Binding->m_Entries[kMsiEnumPatchesA] = reinterpret_cast<FARPROC>(reinterpret_cast<void*>(EnumPatches));
        m_Binding->m_Entries[kMsiGetPatchInfoExA] = reinterpret_cast<FARPROC>(reinterpret_cast<void*>(PatchInfo));
    }
    // The whole table is restored, so any entry changed after construction is reverted as well.
    ~CFakeMsi() {
        if (m_Binding)
            for (size_t i = 0; i < CDllBinding::kMaxEntries; ++i) m_Binding->m_Entries[i] = m_Saved[i];
    }
    bool Ok() const { return m_Binding != nullptr; }

private:
    static bool Known(LPCSTR product) { return strcmp(product, kFirst) == 0 || strcmp(product, kSecond) == 0; }
    // On entry *count is the buffer size in characters. If the text and its NUL don't fit, the
    // result is ERROR_MORE_DATA and count is left unchanged. Otherwise the text is copied with its
    // NUL and count set to its length. Example: "1.0" fits a count of 4 but not a count of 3.
    static UINT Copy(const std::string& text, LPSTR out, LPDWORD count) {
        if (text.size() >= *count) return ERROR_MORE_DATA;
        memcpy(out, text.c_str(), text.size() + 1);
        *count = static_cast<DWORD>(text.size());
        return ERROR_SUCCESS;
    }
    // Unknown codes get ERROR_UNKNOWN_PRODUCT. Known ones answer "1.0" for VersionString and empty
    // text for any other attribute.
    static UINT WINAPI ProductInfo(LPCSTR product, LPCSTR attribute, LPSTR out, LPDWORD count) {
        if (!Known(product)) return ERROR_UNKNOWN_PRODUCT;
        return Copy(strcmp(attribute, "VersionString") == 0 ? "1.0" : "", out, count);
    }
    // Only kFirst has patches: index 0 and 1 give the two codes, and any higher index ends the
    // enumeration. The patch code is copied with no size check, and transforms get empty text.
    static UINT WINAPI EnumPatches(LPCSTR product, DWORD i, LPSTR patch, LPSTR transforms, LPDWORD count) {
        if (strcmp(product, kFirst) != 0 || i >= 2) return ERROR_NO_MORE_ITEMS;
        strcpy(patch, kPatches[i]);
        return Copy("", transforms, count);
    }
    // Every request gets "Fix " followed by the patch code; the other arguments are ignored.
    static UINT WINAPI PatchInfo(LPCSTR patch, LPCSTR, LPCSTR, DWORD, LPCSTR, LPSTR out, LPDWORD count) {
        return Copy(std::string("Fix ") + patch, out, count);
    }

    CDllBinding* m_Binding;
    FARPROC m_Saved[CDllBinding::kMaxEntries] = {};
};

// Patches take instance numbers right after their product, so the product
// after them, and the package index its files get, come next.
TEST_F(InstalledAppsWin, PatchesFollowTheirProductAndTheNextProductFollowsThem) {
    CFakeMsi msi;
    if (!msi.Ok()) GTEST_SKIP() << "no installer library";
    CSeededKeys keys;
    // Each code gets only a display name in the 64-bit view. The fake answering for these codes is
    // what the expectations below count on.
    for (const char* code : {CFakeMsi::kFirst, CFakeMsi::kSecond})
        ASSERT_TRUE(keys.SetText(std::string(kUninstall) + code, KEY_WOW64_64KEY, "DisplayName", code));
    Detect();
    const std::vector<int32_t> first = InstancesOf(CFakeMsi::kFirst), second = InstancesOf(CFakeMsi::kSecond);
    ASSERT_EQ(first.size(), 1u) << m_Logger->BufferedText();
    ASSERT_EQ(second.size(), 1u);
    const int32_t n = first[0];
    EXPECT_EQ(Text(appid::kPackageType, n), "MSI");
    // The fake lists P1 then P2, so they are expected at n+1 and n+2, each with the code
    // "<product>__<patch>".
    for (int32_t p = 0; p < 2; ++p) {
        SCOPED_TRACE(p);
        const int32_t at = n + 1 + p;
        EXPECT_EQ(Text(appid::kProductCode, at), std::string(CFakeMsi::kFirst) + "__" + CFakeMsi::kPatches[p]);
        EXPECT_EQ(Text(appid::kDescription, at), std::string("Fix ") + CFakeMsi::kPatches[p]);
        // Expected as the product's instance plus one.
        EXPECT_EQ(Text(appid::kPatchAppliedTo, at), std::to_string(n + 1));
        EXPECT_EQ(Text(appid::kPackageType, at), "Patch");
    }
    // Example: the product is at n, its two patches at n+1 and n+2, so the second product lands at
    // n+3.
    EXPECT_EQ(second[0], n + 3);
    EXPECT_EQ(m_Apps.at(CFakeMsi::kSecond), n + 3);
    EXPECT_EQ(m_Apps.at(CFakeMsi::kFirst), n);
    // The second product has no patches, so no combined code is built from it.
    EXPECT_TRUE(InstancesOf(std::string(CFakeMsi::kSecond) + "__" + CFakeMsi::kPatches[0]).empty());
}

// Stand-in cluster functions: what was called, and the answers.
struct SFakeCluster {
    // These statics are shared by every fake and every test. state is what NodeClusterState
    // reports, and handle's address is returned as every handle. calls logs each function except
    // Enum and NodeClusterState.
    static inline DWORD state = 0;
    static inline std::vector<std::string> calls;
    static inline int handle = 0;

    static void* WINAPI Open(LPCWSTR) { calls.push_back("OpenCluster"); return &handle; }
    static BOOL WINAPI Close(void*) { calls.push_back("CloseCluster"); return TRUE; }
    static void* WINAPI OpenEnum(void*, DWORD) { calls.push_back("ClusterOpenEnum"); return &handle; }
    // Answers by index for two nodes; any index from 2 up ends the enumeration. count is the
    // buffer size in characters.
    static DWORD WINAPI Enum(void*, DWORD i, LPDWORD, LPWSTR name, LPDWORD count) {
        static const wchar_t* const kNodes[] = {L"NODE-A", L"A-NODE-WITH-A-LONG-NAME"};
        if (i >= 2) return ERROR_NO_MORE_ITEMS;
        // The second node asks once for more room than the first buffer has.
        const DWORD needed = i == 1 ? 1500 : static_cast<DWORD>(wcslen(kNodes[i]));
        // Using <= keeps room for the NUL. When the buffer is short, count is set to the length
        // needed.
        if (*count <= needed) {
            *count = needed;
            return ERROR_MORE_DATA;
        }
        wcscpy(name, kNodes[i]);
        *count = static_cast<DWORD>(wcslen(kNodes[i]));
        return ERROR_SUCCESS;
    }
    static DWORD WINAPI CloseEnum(void*) { calls.push_back("ClusterCloseEnum"); return 0; }
    // The name is copied with no size check. The version structure must carry its own size in
    // dwVersionInfoSize, otherwise the answer is ERROR_INVALID_PARAMETER.
    static DWORD WINAPI Information(void*, LPWSTR name, LPDWORD, void* version) {
        calls.push_back("GetClusterInformation");
        wcscpy(name, L"TMCLUSTER");
        auto* v = static_cast<SClusterVersionInfo*>(version);
        if (v->dwVersionInfoSize != sizeof(SClusterVersionInfo)) return ERROR_INVALID_PARAMETER;
        wcscpy(v->szVendorId, L"Vendor X");
        v->dwFlags = 1;
        return ERROR_SUCCESS;
    }
    // Always reports 16 bytes. Only an out buffer of at least 16 bytes succeeds, so a call without
    // a buffer gets ERROR_MORE_DATA.
    static DWORD WINAPI Control(void*, void*, DWORD, LPVOID, DWORD, LPVOID out, DWORD outSize, LPDWORD got) {
        calls.push_back("ClusterControl");
        *got = 16;
        return out && outSize >= 16 ? ERROR_SUCCESS : ERROR_MORE_DATA;
    }
    static void* WINAPI OpenNode(void*, LPCWSTR) { calls.push_back("OpenClusterNode"); return &handle; }
    static BOOL WINAPI CloseNode(void*) { calls.push_back("CloseClusterNode"); return TRUE; }
    static inline bool throwAtSecondNode = false;
    // Returns 2, which the running-cluster test expects to be stored as "Suspended". With
    // throwAtSecondNode set, the second call logs itself and then throws.
    static int WINAPI NodeState(void*) {
        calls.push_back("GetClusterNodeState");
        if (throwAtSecondNode && std::count(calls.begin(), calls.end(), "GetClusterNodeState") == 2)
            throw std::runtime_error("node state");
        return 2;
    }
    // Reports the state the test set: 0x13 in the running tests, and 0, 1 and 3 in the
    // stopped-or-absent test.
    static DWORD WINAPI NodeClusterState(LPCWSTR, LPDWORD s) { *s = state; return ERROR_SUCCESS; }
    // The answer comes from zero-filled LocalAlloc memory. 32 bytes hold "Two nodes": 9 wide
    // characters plus NUL, 20 bytes.
    static DWORD WINAPI FindSz(PVOID, DWORD, LPCWSTR, LPWSTR* text) {
        calls.push_back("ResUtilFindSzProperty");
        *text = static_cast<LPWSTR>(LocalAlloc(LPTR, 32));
        wcscpy(*text, L"Two nodes");
        return ERROR_SUCCESS;
    }
    // Every slot is filled, so a test can null one to get an incomplete set of functions.
    static SClusterApi Api() {
        SClusterApi api;
        api.openCluster = Open;
        api.closeCluster = Close;
        api.clusterOpenEnum = OpenEnum;
        api.clusterEnum = Enum;
        api.clusterCloseEnum = CloseEnum;
        api.getClusterInformation = Information;
        api.clusterControl = Control;
        api.openClusterNode = OpenNode;
        api.closeClusterNode = CloseNode;
        api.getClusterNodeState = NodeState;
        api.getNodeClusterState = NodeClusterState;
        api.resUtilFindSzProperty = FindSz;
        return api;
    }
};

// Same fixture, so logging and the host are set up the same way.
class ClusterWin : public InstalledAppsWin {};

TEST_F(ClusterWin, StoppedOrAbsentClusterCallsNothingBeyondItsState) {
    // For states 0, 1 and 3 no logged function may run. A state text is expected for every state
    // except 0, and no cluster name for any of them.
    for (DWORD state : {0u, 1u, 3u}) {
        SFakeCluster::state = state;
        SFakeCluster::calls.clear();
        CHwRoot store;
        StoreClusterDetection(store, SFakeCluster::Api());
        EXPECT_TRUE(SFakeCluster::calls.empty()) << state << " " << SFakeCluster::calls.front();
        EXPECT_EQ(store.GetValueText(appid::kClusterState, nullptr).empty(), state == 0) << state;
        EXPECT_EQ(store.GetValueText(appid::kClusterName, nullptr), "");
    }
    // A missing function makes the step store nothing.
    SClusterApi partial = SFakeCluster::Api();
    partial.resUtilFindSzProperty = nullptr;
    // 0x13 is the state used for a running cluster, so the empty result comes from the missing
    // function alone.
    SFakeCluster::state = 0x13;
    CHwRoot store;
    StoreClusterDetection(store, partial);
    EXPECT_EQ(store.GetValueText(appid::kClusterState, nullptr), "");
}

TEST_F(ClusterWin, RunningClusterStoresItselfAndItsNodes) {
    SFakeCluster::state = 0x13;
    SFakeCluster::calls.clear();
    CHwRoot store;
    StoreClusterDetection(store, SFakeCluster::Api());
    EXPECT_EQ(store.GetValueText(appid::kClusterName, nullptr), "TMCLUSTER");
    EXPECT_EQ(store.GetValueText(appid::kClusterVendor, nullptr), "Vendor X");
    EXPECT_EQ(store.GetValueText(appid::kClusterDescription, nullptr), "Two nodes");
    // Two nodes from the fake enumeration; the second is reached after its buffer has grown.
    ASSERT_EQ(store.GetInstanceCount(appid::kClusterNodeName), 2);
    const CHwIndex first = CHwIndex::Single(0), second = CHwIndex::Single(1);
    EXPECT_EQ(store.GetValueText(appid::kClusterNodeName, &first), "NODE-A");
    EXPECT_EQ(store.GetValueText(appid::kClusterNodeName, &second), "A-NODE-WITH-A-LONG-NAME");
    EXPECT_EQ(store.GetValueText(appid::kClusterNodeState, &first), "Suspended");
    // Both node handles are closed, and the cluster handle is the last one closed.
    EXPECT_EQ(std::count(SFakeCluster::calls.begin(), SFakeCluster::calls.end(), "CloseClusterNode"), 2);
    EXPECT_EQ(SFakeCluster::calls.back(), "CloseCluster");
}

// A throw in the middle of the nodes ends the sub-step as if it had
// finished: what was stored stays, every handle is closed.
TEST_F(ClusterWin, AThrowWhileStoringEndsTheStepWithItsHandlesClosed) {
    SFakeCluster::state = 0x13;
    SFakeCluster::calls.clear();
    SFakeCluster::throwAtSecondNode = true;
    CHwRoot store;
    // The exception thrown by the second node's state call must not leave StoreClusterDetection.
    EXPECT_NO_THROW(StoreClusterDetection(store, SFakeCluster::Api()));
    // Reset before any ASSERT can return, so the static flag cannot carry over into later tests.
    SFakeCluster::throwAtSecondNode = false;
    EXPECT_EQ(store.GetValueText(appid::kClusterName, nullptr), "TMCLUSTER");
    // The second node was opened but threw before it was stored, so only the first node remains.
    ASSERT_EQ(store.GetInstanceCount(appid::kClusterNodeName), 1);
    const auto& calls = SFakeCluster::calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "OpenClusterNode"), 2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "CloseClusterNode"), 2);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ClusterCloseEnum"), 1);
    EXPECT_EQ(calls.back(), "CloseCluster");
}

// Runs on the real functions under Wine: the step must return and stores no cluster name.
TEST_F(ClusterWin, TheSystemsClusterStepEndsUnderWine) {
    CHwRoot store;
    CHWWin32 detector(store, nullptr, m_Host);
    detector.PerformClusterDetection();
    EXPECT_EQ(store.GetValueText(appid::kClusterName, nullptr), "");
}

TEST_F(InstalledAppsWin, UpdatesAreStoredOnceForBothPasses) {
    // Runs the update query on its own to learn how many rows to expect; only HotFixID is asked
    // for.
    CWmiQuery query("root\\cimv2", "select * from win32_QuickFixEngineering", 30, true);
    query.m_Properties = {"HotFixID"};
    const COSVersionInfo* os = GetOSVersionInfo();
    // Skips when the query fails or the system's major version is below 6.
    if (!query.Execute() || !os || os->m_MajorVersion < 6) GTEST_SKIP() << "no updates listed here";
    Detect();
    // Updates are the instances without a product code.
    int32_t updates = 0;
    // Updates are the instances with no product code and must be "Windows App" packages. Their
    // count must equal the query's rows, so the two passes did not store them twice.
    for (int32_t i = 0; i < m_Index.GetAt(1); ++i)
        if (Text(appid::kProductCode, i).empty()) {
            ++updates;
            EXPECT_EQ(Text(appid::kPackageType, i), "Windows App");
        }
    EXPECT_EQ(updates, query.GetRowCount());
    // WMI's software features answer and the reader returns.
    CHWWin32 detector(m_Store, nullptr, m_Host);
    detector.DetectWMISoftwareFeatures();
}

}  // namespace

namespace {

using namespace wmitest;

std::string FeatureText(const CHwRoot& store, int32_t id, int32_t row) {
    const CHwIndex index = CHwIndex::Single(row);
    return store.GetValueText(id, &index);
}

// Every column of the query's rows lands in its own attribute, converted by
// the attribute's type; empty cells and impossible dates store nothing.
TEST_F(InstalledAppsWin, WmiSoftwareFeaturesStoreEveryColumn) {
    // One row with every column. Attributes and InstallState are integer cells with an explicit
    // CIM type, which the expected texts below are rendered from.
    const Row full = {
        {L"Accesses", IntCell(12)},
        {L"Attributes", {VT_I4, CIM_UINT16, 2, 0, nullptr}},
        {L"Caption", TextCell(L"Feature caption")},
        {L"Description", TextCell(L"What it does")},
        {L"IdentifyingNumber", TextCell(L"{7A11E000-0000-4000-8000-0000000000F1}")},
        {L"InstallState", {VT_I4, CIM_SINT16, 3, 0, nullptr}},
        {L"LastUse", TextCell(L"20240115000000.000000+000")},
        {L"Name", TextCell(L"CoreFeature")},
        {L"ProductName", TextCell(L"Tally Product")},
        {L"Vendor", TextCell(L"Tally Vendor")},
        {L"Version", TextCell(L"2.5.1")},
    };
    // Only four columns. Missing columns, an empty Vendor and a LastUse out of range must leave
    // those attributes unstored for row 1.
    const Row sparse = {
        {L"Name", TextCell(L"Second")},
        {L"InstallState", {VT_I4, CIM_SINT16, -6, 0, nullptr}},
        {L"LastUse", TextCell(L"19800101000000.000000+000")},  // before 1981
        {L"Vendor", TextCell(L"")},
    };
    CWmiStandIn standIn(CWmiStandIn::Rows({full, sparse}));
    CWmiStandIn::Asked().clear();
    CHwRoot store;
    CHWWin32 detector(store, nullptr, m_Host);
    detector.DetectWMISoftwareFeatures();
    // Exactly one query is expected, to the CIMV2 namespace.
    ASSERT_EQ(CWmiStandIn::Asked().size(), 1u);
    EXPECT_EQ(CWmiStandIn::Asked()[0], "root\\CIMV2|select * from Win32_SoftwareFeature");

    // first is row 0's expected text and second is row 1's; empty means nothing stored.
    const struct {
        int32_t id;
        const char* first;
        const char* second;
    } kExpected[] = {
        {appid::kWmiFeatureAccesses, "12", ""},
        // The value as a bitmap: 2 is bit 1, whatever the installer calls it.
        {appid::kWmiFeatureAttributes, "Favor Source", ""},
        {appid::kWmiFeatureCaption, "Feature caption", ""},
        {appid::kWmiFeatureDescription, "What it does", ""},
        {appid::kWmiFeatureIdentifyingNumber, "{7A11E000-0000-4000-8000-0000000000F1}", ""},
        {appid::kWmiFeatureInstallState, "Local", "Bad Configuration"},
        {appid::kWmiFeatureLastUse, "2024-01-15", ""},
        {appid::kWmiFeatureName, "CoreFeature", "Second"},
        {appid::kWmiFeatureProductName, "Tally Product", ""},
        {appid::kWmiFeatureVendor, "Tally Vendor", ""},
        {appid::kWmiFeatureVersion, "2.5.1", ""},
    };
    for (const auto& e : kExpected) {
        EXPECT_EQ(FeatureText(store, e.id, 0), e.first) << std::hex << e.id;
        EXPECT_EQ(FeatureText(store, e.id, 1), e.second) << std::hex << e.id;
    }
    // Name is stored for both rows, Vendor only for the first, so an empty text cell creates no
    // instance.
    EXPECT_EQ(store.GetInstanceCount(appid::kWmiFeatureName), 2);
    EXPECT_EQ(store.GetInstanceCount(appid::kWmiFeatureVendor), 1);
}

// Installed updates: a failed query is told from one without updates, and
// each row becomes the next instance.
TEST_F(InstalledAppsWin, InstalledUpdatesTellAFailedQueryFromNone) {
    // These exact log lines tell the two outcomes apart; each case requires one of them and
    // forbids the other.
    const std::string kFailed =
        "CHWWin32::GetVistaInstalledUpdates: failed to query win32_QuickFixEngineering through WMI.";
    const std::string kNone = "CHWWin32::GetVistaInstalledUpdates: no Installed Updates were found when query "
                              "win32_QuickFixEngineering through WMI.";
    const Row first = {{L"Caption", TextCell(L"http://support.MICROSOFT.com/?kbid=500")},
                       {L"Description", TextCell(L"Security Update")},
                       {L"HotFixID", TextCell(L"KB500")}};
    const Row second = {{L"Caption", TextCell(L"")}, {L"Description", TextCell(L"Update")}, {L"HotFixID", TextCell(L"KB501")}};
    const struct {
        const char* what;
        CWmiStandIn::Answer answer;
        std::string line, absent;
        int32_t rows;
    } cases[] = {
        {"no namespace", CWmiStandIn::RealFailure(), kFailed, kNone, 0},
        {"no rows", CWmiStandIn::RealEmpty(), kNone, kFailed, 0},
        {"two updates", CWmiStandIn::Rows({first, second}), "Installed Update: ", kFailed, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the log written during this case is searched, starting from the buffer's length
        // before it.
        const size_t start = m_Logger->BufferedText().size();
        CWmiStandIn standIn(c.answer);
        CHwRoot store;
        // Numbering starts at 5, so each row must take the next instance after those already in
        // use.
        CHwIndex index = CHwIndex::Single(5);
        GetVistaInstalledUpdates(store, index);
        const std::string log = m_Logger->BufferedText().substr(start);
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        EXPECT_EQ(log.find(c.absent), std::string::npos) << log;
        // Example: two rows starting at 5 leave 7, while a failure or no rows leave 5.
        EXPECT_EQ(index.GetAt(1), 5 + c.rows);
        EXPECT_EQ(store.GetInstanceCount(appid::kPackageType), c.rows);
    }
    // A second run reads the values per instance; the two rows land at 5 and 6.
    CWmiStandIn standIn(CWmiStandIn::Rows({first, second}));
    CHwRoot store;
    CHwIndex index = CHwIndex::Single(5);
    GetVistaInstalledUpdates(store, index);
    const CHwIndex at5 = CHwIndex::Single(5), at6 = CHwIndex::Single(6);
    // Only the first row, whose caption is not empty, gets a publisher; the second row's empty
    // caption gives none.
    EXPECT_EQ(store.GetValueText(appid::kPublisher, &at5), "Microsoft Corporation");
    EXPECT_EQ(store.GetValueText(appid::kPublisher, &at6), "");
    // HotFixID becomes the product id, and Description becomes the description.
    EXPECT_EQ(store.GetValueText(appid::kProductID, &at5), "KB500");
    EXPECT_EQ(store.GetValueText(appid::kDescription, &at6), "Update");
    EXPECT_EQ(store.GetValueText(appid::kPackageType, &at6), "Windows App");
}

}  // namespace
