/*
 * Tests the Windows layer of OSUtils and its neighbours: version record, system and special
 * folders, memory and disk facts, file finding, file times and attributes, long paths, and
 * temporary folder choice. The version test starts this program again as a probe with an
 * environment variable set and reads its output. FileTest gives each test a fresh folder holding a
 * plain file, a hidden file and a subfolder. OutsideCodePageFolder adds a folder named outside
 * code page 1252 and puts g_pfnShortPathName back in TearDown. Several tests swap environment
 * variables or global function pointers and restore them before their expectations.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "core/Environment.h"
#include "core/OSFindData.h"
#include "core/OSUtils.h"
#include "core/PathHelpers.h"
#include "core/win/LogCapture.h"
#include "support/TestSupport.h"

namespace {

// Returns false when the attributes cannot be read, for example for a missing path; otherwise it
// tests the directory bit.
bool IsDirectory(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// The size check comes first, so compare never gets a start before the string; an empty tail
// always matches.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Runs this program's version probe with Wine told to report another
// Windows version (HKCU\Software\Wine "Version", read at process start).
std::string ProbeWindowsName(const char* wineVersion) {
    // The key is created if missing. Failure returns "<no key>", which then matches no expected
    // text.
    HKEY h = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) !=
        ERROR_SUCCESS)
        return "<no key>";
    // A null version leaves the value unset, so the probe reports what a fresh setup reports.
    if (wineVersion)
        RegSetValueExA(h, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(wineVersion),
                       static_cast<DWORD>(strlen(wineVersion) + 1));
    SetEnvironmentVariableA("TM_PROBE_VERSION", "1");
    std::string exe, out;
    OSGetExePath(exe);
    // The child is this test program run with a filter for the probe test; TM_PROBE_VERSION tells
    // it to print.
    OSExecCommand(exe, "--gtest_filter=Probe.WindowsName", out, true, false);
    SetEnvironmentVariableA("TM_PROBE_VERSION", nullptr);
    // The value is deleted after the child has run, so later cases and tests start from the
    // default again.
    RegDeleteValueA(h, "Version");
    RegCloseKey(h);
    // Returns the whole output when the marker is missing, so the failure message shows what the
    // probe printed.
    const size_t at = out.find("VERSION=");
    if (at == std::string::npos) return out;
    const size_t end = out.find_first_of("\r\n", at);
    // For an output of "...VERSION=6.2.9200 NAME=18\r\n" the result is "VERSION=6.2.9200 NAME=18".
    return out.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

TEST(WindowsVersion, NamesFollowTheReportedVersion) {
    // Wine has no server editions, so only workstation names come out.
    const struct {
        const char* wine;
        const char* expect;
    } cases[] = {
        {nullptr, "VERSION=6.1.7601 NAME=16"},  // a new prefix: Windows 7
        {"winxp64", "VERSION=5.2.3790 NAME=11"},
        {"win8", "VERSION=6.2.9200 NAME=18"},
        {"win81", "VERSION=6.3.9600 NAME=20"},
        {"win10", "NAME=22 "},
    };
    // Each case checks a substring only. The win10 case checks just the name number, with a
    // trailing blank so the number must end there.
    for (const auto& c : cases) {
        const std::string got = ProbeWindowsName(c.wine);
        EXPECT_NE(got.find(c.expect), std::string::npos) << (c.wine ? c.wine : "default") << ": " << got;
    }
}

TEST(WindowsVersion, RecordOfThisSystem) {
    const COSVersionInfo* info = GetOSVersionInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_GE(info->m_MajorVersion, 5u);
    EXPECT_NE(info->m_BuildNumber, 0);
#ifdef _WIN64
    EXPECT_TRUE(info->HasEditionFlag(COSVersionInfo::kEditionX64));  // a 64-bit program on x64
#else
    BOOL wow64 = FALSE;
    // In a 32-bit build the x64 flag must match WOW64; if IsWow64Process fails, the flag is
    // expected clear.
    EXPECT_EQ(info->HasEditionFlag(COSVersionInfo::kEditionX64), IsWow64Process(GetCurrentProcess(), &wow64) && wow64);
#endif
    EXPECT_EQ(GetOSVersionInfo(), info);  // built once
    const uint32_t major = info->m_MajorVersion;
    DeleteOSVersionInfo();
    // After deletion the next call builds the record again, with the same major version.
    EXPECT_EQ(GetOSVersionInfo()->m_MajorVersion, major);  // and again after deletion
}

TEST(SystemFolders, WindowsSystemSpecialAndTemp) {
    // true gives the folder with a trailing backslash, false without one.
    const std::string sys = WinGetSystemDirectory(true);
    EXPECT_TRUE(EndsWith(sys, "\\"));
    EXPECT_NE(GetFileAttributesA((sys + "cmd.exe").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(EndsWith(WinGetSystemDirectory(false), "\\"));
    EXPECT_TRUE(IsDirectory(WinGetWindowsDirectory(false)));

    for (int csidl : {0x23 /* common app data */, 0x1C /* local app data */, 0x05 /* documents */}) {
        const std::string folder = WinGetSpecialFolder(csidl);
        EXPECT_TRUE(IsDirectory(folder)) << csidl << ": " << folder;
    }
    // An id with no folder gives an empty string.
    EXPECT_EQ(WinGetSpecialFolder(0x7FFF), "");
    // The product folder is the common application data folder for true and the local one for
    // false, each with the same fixed subpath.
    EXPECT_EQ(GetProductDataFolder(true), WinGetSpecialFolder(0x23) + "\\Corvane\\Varnex");
    EXPECT_EQ(GetProductDataFolder(false), WinGetSpecialFolder(0x1C) + "\\Corvane\\Varnex");

    const std::string temp = GetTempDirFromEnv();
    EXPECT_TRUE(IsDirectory(temp)) << temp;
    EXPECT_EQ(WinExpandEnvironmentStrings("%TEMP%"), temp);
    // An unset variable stays in the text as written, percent signs included.
    EXPECT_EQ(WinExpandEnvironmentStrings("x%TM_NOT_SET_AT_ALL%y"), "x%TM_NOT_SET_AT_ALL%y");
}

TEST(SystemFacts, MemoryDiskAndServicePack) {
    SMemoryStatus ms{};
    EXPECT_TRUE(WinGetMemoryStatus(ms));
    // The call fills in dwLength itself; the test expects 64.
    EXPECT_EQ(ms.dwLength, 64u);
    EXPECT_GT(ms.ullTotalPhys, 0u);
    uint64_t total = 0, free = 0;
    OSGetDiskSpace("C:\\", total, free);
    EXPECT_GT(total, 0u);
    EXPECT_LE(free, total);
    OSGetDiskSpace("Q:\\no\\such\\", total, free);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(free, 0u);
    WinGetServicePack();  // answers without failing; Wine's text varies
}

class FileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // m_Dir ends in a backslash, so names are appended directly.
        m_Dir = m_Temp.Path().string() + "\\";
        tmtest::WriteFileText(m_Dir + "plain.txt", "12345");
        tmtest::WriteFileText(m_Dir + "hidden.txt", "h");
        SetFileAttributesA((m_Dir + "hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
        CreateDirectoryA((m_Dir + "Sub Folder").c_str(), nullptr);
    }
    tmtest::TempDir m_Temp;
    std::string m_Dir;
};

// Collects every name the find reports while it returns 0, then sorts them so the comparison does
// not depend on the system's order.
std::vector<std::string> ListNames(const std::string& pattern, int32_t allowed) {
    std::vector<std::string> names;
    COSFindData rec;
    for (int32_t rc = OSFindFirstFile(pattern, allowed, rec); rc == 0; rc = OSFindNextFile(rec))
        names.push_back(rec.m_Name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FileTest, FindSkipsWhatIsNotAllowed) {
    // By the expected lists, 0 gives only plain files, kOSFileDirectory adds folders including "."
    // and "..", and -1 also admits the hidden file.
    EXPECT_EQ(ListNames(m_Dir + "*", 0), (std::vector<std::string>{"plain.txt"}));
    EXPECT_EQ(ListNames(m_Dir + "*", -1),
              (std::vector<std::string>{".", "..", "Sub Folder", "hidden.txt", "plain.txt"}));
    EXPECT_EQ(ListNames(m_Dir + "*", kOSFileDirectory),
              (std::vector<std::string>{".", "..", "Sub Folder", "plain.txt"}));

    COSFindData rec;
    ASSERT_EQ(OSFindFirstFile(m_Dir + "plain.txt", 0, rec), 0);
    EXPECT_EQ(rec.m_Size, 5u);
    // m_Directory is the pattern's folder with its trailing backslash.
    EXPECT_EQ(rec.m_Directory, m_Dir);
    EXPECT_GT(rec.m_LastWriteTime, 1500000000000LL);  // after 2017, in milliseconds
    EXPECT_EQ(rec.m_Attributes & kOSFileDirectory, 0u);
    // A pattern naming one file has just one match, so the next find reports no more.
    EXPECT_EQ(OSFindNextFile(rec), kOSFindNoMore);
    EXPECT_EQ(OSFindClose(rec), 0);
    EXPECT_EQ(rec.m_Handle, -1);
    EXPECT_EQ(OSFindFirstFile(m_Dir + "none.*", -1, rec), ERROR_FILE_NOT_FOUND);  // not one of the "no more" answers
    EXPECT_EQ(OSFindFirstFile(m_Dir + "hidden.txt", 0, rec), kOSFindNoMore);  // only a skipped entry
    EXPECT_EQ(rec.m_Handle, -1);
    EXPECT_EQ(OSFindFirstFile("Q:\\no\\such\\dir\\*", -1, rec), 3);  // path not found
}

TEST_F(FileTest, LastAccessTimeIsPutBackAndReadOnlyStays) {
    const std::string path = m_Dir + "plain.txt";
    // The file is made read-only, so setting its times must work despite the attribute and must
    // keep it.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
    COSFindData rec;
    ASSERT_EQ(OSFindFirstFile(path, -1, rec), 0);
    rec.m_LastAccessTime = 1262304000000LL;  // 2010-01-01
    // The find record is handed back with only the access time changed.
    EXPECT_EQ(OSSetFileTimes(rec), 0);
    COSFindData again;
    ASSERT_EQ(OSFindFirstFile(path, -1, again), 0);
    EXPECT_EQ(again.m_LastAccessTime, 1262304000000LL);
    EXPECT_NE(again.m_Attributes & kOSFileReadOnly, 0u);
    rec.m_LastAccessTime = 0;
    EXPECT_EQ(OSSetFileTimes(rec), 0);  // nothing to do

    CLogCapture log;
    // The path is built from m_Directory and the new name, so the log names the missing file in
    // the test folder.
    rec.m_Name = "gone.txt";
    rec.m_LastAccessTime = 1262304000000LL;
    EXPECT_EQ(OSSetFileTimes(rec), ERROR_FILE_NOT_FOUND);
    EXPECT_NE(log.Text().find("OSSetFileTimes() failed to create file handle for '" + m_Dir + "gone.txt'."),
              std::string::npos);
}

TEST_F(FileTest, HiddenAttributesAndReparsePoints) {
    const std::string path = m_Dir + "plain.txt";
    // Only the archive bit is set first, so the checks see which bits hiding adds and which it
    // keeps.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_ARCHIVE);
    // Hiding sets hidden, system and read-only together and keeps archive; unhiding clears those
    // three again.
    OSSetHiddenAttributes(path, true);
    const DWORD set = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
    EXPECT_EQ(GetFileAttributesA(path.c_str()) & (set | FILE_ATTRIBUTE_ARCHIVE), set | FILE_ATTRIBUTE_ARCHIVE);
    OSSetHiddenAttributes(path, false);
    EXPECT_EQ(GetFileAttributesA(path.c_str()) & (set | FILE_ATTRIBUTE_ARCHIVE), FILE_ATTRIBUTE_ARCHIVE);
    EXPECT_FALSE(OSIsReparsePoint(path));
    EXPECT_FALSE(OSIsReparsePoint(m_Dir + "missing"));

    CLogCapture log;
    int32_t rel = -1;
    // A missing path gives an empty link and logs system error 2.
    EXPECT_EQ(WinGetSymLink(m_Dir + "missing", rel), "");
    EXPECT_NE(log.Text().find("WinGetSymLink() failed to create file handle for '" + m_Dir + "missing': error code 2"),
              std::string::npos)
        << log.Text();
    std::string real;
    // The file does not exist, yet the call succeeds and returns the path unchanged.
    ASSERT_TRUE(OSRealPath(m_Dir + "Sub Folder\\x.txt", real));
    EXPECT_EQ(real, m_Dir + "Sub Folder\\x.txt");
}

TEST_F(FileTest, LongNamesFullPathsAndSearchLists) {
    std::string lower = m_Dir + "sub folder\\PLAIN.TXT";
    // Only the part that exists takes the case found on disk.
    EXPECT_EQ(OSGetLongPathName(lower), m_Dir + "Sub Folder\\PLAIN.TXT");
    tmtest::WriteFileText(m_Dir + "Sub Folder\\Inner.Txt", "");
    // When the folder and the file both exist, each part takes its case from disk.
    EXPECT_EQ(OSGetLongPathName(m_Dir + "SUB FOLDER\\inner.txt"), m_Dir + "Sub Folder\\Inner.Txt");
    EXPECT_EQ(OSGetLongPathName("C:\\"), "C:\\");

    SetCurrentDirectoryA(m_Dir.c_str());
    EXPECT_EQ(OSGetFullPath("Sub Folder\\..\\plain.txt"), m_Dir + "plain.txt");

    // The list holds a missing folder, an empty entry and the real folder. The match takes its
    // case from disk, "Inner.Txt", although the search used lower case.
    const std::string list = "Q:\\nowhere;;" + m_Dir + "Sub Folder";
    EXPECT_EQ(OSSearchFileInPathList("inner.txt", list), m_Dir + "Sub Folder\\Inner.Txt");
    EXPECT_EQ(OSSearchFileInPathList("absent.txt", list), "");
    EXPECT_EQ(OSSearchFileInPathList(std::string(300, 'a'), list), "");  // too long for a path
    SetCurrentDirectoryA("C:\\");
}

// Paths past the plain limit reach the file system in the long-path form;
// short ones go as they are.
TEST_F(FileTest, FilesOfAnyLengthTheFileSystemTakes) {
    // A path within the plain limit is only widened, with no prefix.
    EXPECT_EQ(OSFileApiPath(m_Dir + "plain.txt"), OSPathToWide(m_Dir + "plain.txt"));
    const std::string folder = m_Dir + std::string(60, 'f');
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    // The name is 251 + 4 = 255 characters. Together with the test folder and 60 more characters,
    // the full path runs well past the plain limit.
    const std::string name = std::string(251, 'n') + ".xsf";
    const std::string path = folder + "\\" + name;
    const std::wstring wide = OSFileApiPath(path);
    EXPECT_EQ(wide, L"\\\\?\\" + OSPathToWide(path));
    // Relative, with "..": resolved against the current folder first.
    SetCurrentDirectoryA(folder.c_str());
    // The relative form with ".." gives the same prefixed absolute path, so relative paths are
    // resolved before the prefix is added.
    EXPECT_EQ(OSFileApiPath("..\\" + std::string(60, 'f') + "\\" + name), wide);
    SetCurrentDirectoryA("C:\\");

    FILE* file = OSOpenFile(path, "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(fwrite("scan", 1, 4, file), 4u);
    fclose(file);
    EXPECT_TRUE(OSFileExists(path));
    // The existence check is true only for files, not for folders.
    EXPECT_FALSE(OSFileExists(folder));
    OSSetHiddenAttributes(path, true);
    // The attributes are read through the wide API with the prefixed path, since the narrow path
    // is too long.
    EXPECT_NE(GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    OSSetHiddenAttributes(path, false);
    // Unhiding also clears the read-only bit that hiding set.
    EXPECT_EQ(GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    EXPECT_TRUE(OSRemoveFile(path));
    EXPECT_FALSE(OSFileExists(path));
    // Removing an already-removed file reports false.
    EXPECT_FALSE(OSRemoveFile(path));
}

// A folder named outside code page 1252 is reached by its short name, as the
// walk reaches such names; a file system without short names gives way to
// the Windows temporary folder.
class OutsideCodePageFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name starts with two characters that code page 1252 lacks.
        m_Folder = m_Dir.Path() / L"\u65e5\u672ctemp";
        std::filesystem::create_directories(m_Folder);
    }
    void TearDown() override { g_pfnShortPathName = OSShortPathName; }

    // Stands in for a file system that gives no short names: it returns an empty name for every
    // path.
    static std::wstring NoShortName(const std::wstring&) { return {}; }

    tmtest::TempDir m_Dir;
    std::filesystem::path m_Folder;
};

TEST_F(OutsideCodePageFolder, ReachedByItsShortName) {
    // The result is a narrow path; no '?' means no character was replaced when it was turned into
    // code page text.
    const std::string shortPath = OSReachablePath(m_Folder.wstring());
    ASSERT_FALSE(shortPath.empty());
    EXPECT_TRUE(IsDirectory(shortPath)) << shortPath;
    EXPECT_EQ(shortPath.find('?'), std::string::npos) << shortPath;
    // A path already within the code page comes back unchanged.
    EXPECT_EQ(OSReachablePath(L"C:\\plain"), "C:\\plain");

    g_pfnShortPathName = NoShortName;
    // With no short name there is no narrow path to reach the folder, so the result is empty;
    // plain paths still pass.
    EXPECT_EQ(OSReachablePath(m_Folder.wstring()), "");
    EXPECT_EQ(OSReachablePath(L"C:\\plain"), "C:\\plain");
}

TEST_F(OutsideCodePageFolder, TemporaryFilesGoWhereTheyCanBeNamed) {
    std::string folder;
    // With short names the folder is accepted, as a narrow path ending in a backslash.
    EXPECT_EQ(OSCheckTempFolder(m_Folder.wstring(), folder), ETempFolderFault::kNone);
    EXPECT_TRUE(IsDirectory(folder)) << folder;
    EXPECT_EQ(folder.find('?'), std::string::npos) << folder;
    EXPECT_EQ(folder.back(), '\\');

    g_pfnShortPathName = NoShortName;
    // Without short names the check reports kNoCodePageName and clears the folder.
    EXPECT_EQ(OSCheckTempFolder(m_Folder.wstring(), folder), ETempFolderFault::kNoCodePageName);
    EXPECT_EQ(folder, "");
}

// TMP and TEMP naming no folder that can take temporary files: the Windows
// temporary folder takes them, and the warning says why. A missing folder
// named outside the code page is missing, whatever its name.
TEST_F(OutsideCodePageFolder, SystemTemporaryFolderGivesWayAndSaysWhy) {
    const std::filesystem::path file = m_Dir.Path() / "file.txt";
    tmtest::WriteFileText(file.string(), "x");
    // Past the limit that leaves room for the names the run makes inside, and
    // still within what the system's own query of the folder returns (MAX_PATH).
    const size_t base = m_Dir.Path().wstring().size() + 1;
    ASSERT_LT(base, kMaxTempFolderLength);
    const std::filesystem::path longFolder = m_Dir.Path() / std::wstring(kMaxTempFolderLength + 4 - base, L'l');
    const struct Case {
        std::wstring folder;
        bool withShortNames;
        const char* reason;  // nullptr: the folder itself is taken
        bool writable = true;
    } cases[] = {
        {m_Dir.Path().wstring(), true, nullptr},
        {m_Folder.wstring(), true, nullptr},
        {(m_Dir.Path() / "missing").wstring(), true, "does not exist"},
        {(m_Dir.Path() / L"\u65e5missing").wstring(), true, "does not exist"},
        {file.wstring(), true, "is not a folder"},
        {m_Folder.wstring(), false, "has no name in the active code page"},
        {longFolder.wstring(), true, "is too long for temporary file names"},
        // The account may not make files there (Wine acting as root may).
        {m_Dir.Path().wstring(), true, "cannot be written to", false},
    };
    // TMPDIR, TMP and TEMP are saved and cleared first. A value of 32768 characters or more does
    // not fit the buffer and is saved as empty.
    const wchar_t* names[] = {L"TMPDIR", L"TMP", L"TEMP"};
    std::wstring saved[3];
    for (int i = 0; i < 3; ++i) {
        wchar_t value[32768];
        const DWORD n = GetEnvironmentVariableW(names[i], value, 32768);
        saved[i] = n > 0 && n < 32768 ? std::wstring(value, n) : std::wstring();
        _wputenv_s(names[i], L"");
    }
    // This is the fallback, the Windows folder with Temp and a trailing backslash.
    const std::string windowsTemp = WinGetWindowsDirectory(true) + "Temp\\";
    for (const Case& c : cases) {
        // TMP and TEMP both name the case's folder, while TMPDIR stays cleared.
        _wputenv_s(L"TMP", c.folder.c_str());
        _wputenv_s(L"TEMP", c.folder.c_str());
        g_pfnShortPathName = c.withShortNames ? OSShortPathName : NoShortName;
        // The current creator is kept, and both hooks are restored right after OSGetTempFolder,
        // before any expectation can end the loop.
        const CreateNewFileFn createNewFile = g_pfnCreateNewFile;
        // This creator refuses every new file, which stands for a folder the account cannot write.
        if (!c.writable) g_pfnCreateNewFile = [](const std::wstring&) { return ENewFileResult::kRefused; };
        std::string warning;
        const std::string folder = OSGetTempFolder(&warning);
        g_pfnShortPathName = OSShortPathName;
        g_pfnCreateNewFile = createNewFile;
        // When there is no reason, the folder itself must be taken: no warning, a real directory,
        // and not the fallback.
        if (!c.reason) {
            EXPECT_EQ(warning, "");
            EXPECT_TRUE(IsDirectory(folder)) << folder;
            EXPECT_NE(folder, windowsTemp);
            continue;
        }
        EXPECT_EQ(folder, windowsTemp);
        // The warning must name the reason and then the fallback folder, separated by "; temporary
        // files go to ".
        EXPECT_NE(warning.find(std::string(" ") + c.reason + "; temporary files go to " + windowsTemp),
                  std::string::npos)
            << warning;
    }
    // The saved variables are put back; an empty saved value leaves the variable removed.
    for (int i = 0; i < 3; ++i) _wputenv_s(names[i], saved[i].c_str());
}

// The system's folder as a child started with TMP and TEMP set to such a
// folder finds it: the C library's narrow copies hold no such name, and the
// system's own query (TMP first) gives it.
TEST_F(OutsideCodePageFolder, SystemTemporaryFolderFromTheEnvironment) {
    const char* names[] = {"TMPDIR", "TMP", "TEMP"};
    std::string saved[3];
    for (int i = 0; i < 3; ++i) {
        if (const char* value = getenv(names[i])) saved[i] = value;
        _putenv_s(names[i], "");
    }
    // Only the process environment gets the wide name, so the C library's narrow copies of TMP do
    // not hold it.
    SetEnvironmentVariableW(L"TMP", m_Folder.wstring().c_str());
    std::string expected;
    // expected is the narrow short path the check gives for the folder, which the lookup through
    // the environment should find too.
    OSCheckTempFolder(m_Folder.wstring(), expected);
    const std::string reached = OSGetTempFolder();
    g_pfnShortPathName = NoShortName;
    // With short names gone the folder cannot be named, so the lookup falls back to the Windows
    // temporary folder.
    const std::string fallback = OSGetTempFolder();
    // The variables are restored before the expectations, so a failure leaves the environment as
    // it was.
    for (int i = 0; i < 3; ++i) _putenv_s(names[i], saved[i].c_str());
    EXPECT_EQ(reached, expected);
    EXPECT_NE(reached, WinGetWindowsDirectory(true) + "Temp\\");
    EXPECT_EQ(fallback, WinGetWindowsDirectory(true) + "Temp\\");
}

}  // namespace
