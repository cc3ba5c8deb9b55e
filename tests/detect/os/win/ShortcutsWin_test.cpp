// The default-program, startup and shortcut sub-steps in this process under
// Wine: shortcuts written by the shell's link object, seeded Run values and
// startup files, and the special folders.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/CodePage.h"
#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/Parameters.h"
#include "core/PathHelpers.h"
#include "detect/detector/FakeDetectorHost.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/os/ShellLink.h"
#include "detect/os/StartupIds.h"
#include "detect/os/win/ShortcutsWin.h"
#include "support/TestSupport.h"
#include "ShellLinkWriter.h"

namespace {

using namespace startupid;

// Each test gets its own store and temporary folder. SetUp loads the definitions file only while
// the global table is still empty, so it is read once per process. SetUp then initialises COM on
// the test thread so the shell's link object can be created, and TearDown balances that call.
class ShortcutsWin : public ::testing::Test {
protected:
    void SetUp() override {
        if (g_HwDefinitions.GetAll().GetCount() == 0) {
            ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
        }
        ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    }
    void TearDown() override { CoUninitialize(); }

    // Text reads the value as text. Has and Enum tell a stored value from a missing one: Has
    // returns false when nothing is stored, and Enum returns -1 in that case.
    std::string Text(int32_t id, int32_t i) const {
        const CHwIndex at = CHwIndex::Single(i);
        return m_Store.GetValueText(id, &at);
    }
    bool Has(int32_t id, int32_t i) const {
        const CHwIndex at = CHwIndex::Single(i);
        CParameters p;
        return m_Store.GetValue(id, &at, p);
    }
    int32_t Enum(int32_t id, int32_t i) const {
        const CHwIndex at = CHwIndex::Single(i);
        CParameters p;
        return m_Store.GetValue(id, &at, p) ? p.GetEnum() : -1;
    }
    // The temporary folder's UTF-8 path is widened for the shell and the wide file APIs.
    std::wstring Folder() const { return Utf8ToWide(m_Dir.Path().string()); }

    CHwRoot m_Store;
    tmtest::TempDir m_Dir;
};

// Only a to z change, so path comparisons ignore the case the shell or Wine gives; for example
// "c:\windows\Notepad.exe" becomes "C:\WINDOWS\NOTEPAD.EXE". Other bytes pass unchanged.
std::string UpperCaseAscii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// The current user's startup folder as the shell records it, or empty.
std::string StartupFolder() {
    char value[MAX_PATH] = {};
    DWORD size = sizeof value;
    // Only a REG_SZ value fits this call. Any failure returns empty, including a missing key or a
    // value longer than MAX_PATH bytes, and the caller then skips the startup-folder part.
    if (RegGetValueA(HKEY_CURRENT_USER, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
                     "Startup", RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return {};
    return value;
}

// Instance of the shortcut with this file name, or -1.
int32_t FindShortcut(const CHwRoot& store, const std::string& name) {
    // This is a linear scan over every stored file name, and the lowest matching instance wins.
    for (int32_t i = 0; i < store.GetInstanceCount(kShortcutFilename); ++i) {
        const CHwIndex at = CHwIndex::Single(i);
        if (store.GetValueText(kShortcutFilename, &at) == name) return i;
    }
    return -1;
}

// Notepad.lnk goes into a subfolder and the other three links go into the top folder. This makes
// the walk recurse and record a relative folder for one link and an empty one for the rest.
TEST_F(ShortcutsWin, FolderWalkStoresWhatTheShellWrote) {
    const std::wstring top = Folder();
    const std::wstring sub = top + L"\\Accessories";
    ASSERT_TRUE(CreateDirectoryW(sub.c_str(), nullptr));
    for (int i = 0; i < lnktest::kStandardLinkCount; ++i) {
        lnktest::SLinkRequest request = lnktest::StandardLinks(i == 0 ? sub : top, i);
        ASSERT_EQ(lnktest::WriteShellLink(request), S_OK) << i;
    }
    // Not a shortcut by its header, and not a shortcut by its name.
    tmtest::WriteFileText(m_Dir.File("Broken.lnk"), std::string(100, 'x'));
    tmtest::WriteFileText(m_Dir.File("notes.txt"), "text");

    int32_t index = 0;
    const std::string base = WithPathSeparator(WideToAnsi(top));
    // The walk starts at the top folder with an empty relative path and advances index once per
    // stored shortcut. Ending at four shows that neither the 100-byte file nor the text file was
    // counted.
    ScanShortcutFolder(m_Store, CSIDL_STARTMENU, base, "", index);
    EXPECT_EQ(index, lnktest::kStandardLinkCount);
    EXPECT_EQ(FindShortcut(m_Store, "Broken.lnk"), -1);

    const int32_t notepad = FindShortcut(m_Store, "Notepad.lnk");
    ASSERT_GE(notepad, 0);
    EXPECT_EQ(Text(kShortcutPath, notepad), "Accessories");
    EXPECT_EQ(Enum(kShortcutLocation, notepad), CSIDL_STARTMENU);
    EXPECT_EQ(Enum(kShortcutWindowType, notepad), SW_SHOWMAXIMIZED);
    // The stored target may differ in case from the path given to SetPath, so both sides are
    // upper-cased before the comparison.
    EXPECT_EQ(UpperCaseAscii(Text(kShortcutBasePath, notepad)), "C:\\WINDOWS\\NOTEPAD.EXE");
    EXPECT_EQ(Text(kShortcutCommandLine, notepad), "/p \"C:\\some file.txt\"");
    EXPECT_EQ(Text(kShortcutDescription, notepad), "Edits text");
    EXPECT_EQ(Text(kShortcutWorkingDirectory, notepad), "C:\\windows\\temp");

    const int32_t minimised = FindShortcut(m_Store, "Minimised.lnk");
    ASSERT_GE(minimised, 0);
    EXPECT_EQ(Text(kShortcutPath, minimised), "");
    EXPECT_EQ(Enum(kShortcutWindowType, minimised), SW_SHOWMINNOACTIVE);
    // The resolved form of the folder target is not fixed here, so only its presence is checked.
    EXPECT_FALSE(Text(kShortcutBasePath, minimised).empty());

    // A shell folder without a file-system path has no target.
    const int32_t drives = FindShortcut(m_Store, "Drives.lnk");
    ASSERT_GE(drives, 0);
    // The shell-folder link must have no base path at all, not an empty one, so Has is used rather
    // than Text.
    EXPECT_FALSE(Has(kShortcutBasePath, drives));
    EXPECT_EQ(Text(kShortcutDescription, drives), "No file-system target");
}

// Names the code page cannot hold come by their short names, as the software
// walk lists them: the ANSI listing gave "??.lnk", which does not open, and
// never entered such a folder.
TEST_F(ShortcutsWin, NamesOutsideTheCodePageAreWalkedByTheirShortNames) {
    // Under code page 1252, neither the omega nor the Japanese characters can be represented. This
    // forces the walk onto short names, so the test is meaningless under other code pages.
    if (GetACP() != 1252) GTEST_SKIP() << "needs code page 1252; this process has " << GetACP();
    const std::wstring top = Folder(), omegaDir = top + L"\\\u03A9dir";
    ASSERT_TRUE(CreateDirectoryW(omegaDir.c_str(), nullptr));
    lnktest::SLinkRequest request = lnktest::StandardLinks(top, 0);
    request.file = top + L"\\\u65E5\u672C.lnk";
    ASSERT_EQ(lnktest::WriteShellLink(request), S_OK);
    request.file = omegaDir + L"\\Inner.lnk";
    request.description = L"Inside the omega folder";
    ASSERT_EQ(lnktest::WriteShellLink(request), S_OK);
    // These 8.3 names are what the walk should store: the outer file's short name as its file
    // name, and the folder's short name as the inner link's path.
    const std::string japanese = tmtest::ShortNameOf(top + L"\\\u65E5\u672C.lnk"), folder = tmtest::ShortNameOf(omegaDir);
    ASSERT_FALSE(japanese.empty() || folder.empty());

    int32_t index = 0;
    ScanShortcutFolder(m_Store, CSIDL_STARTMENU, WithPathSeparator(WideToAnsi(top)), "", index);
    // Two links are expected, one per folder. Reaching the inner link at all shows that the walk
    // entered the omega folder.
    EXPECT_EQ(index, 2);
    const int32_t outer = FindShortcut(m_Store, japanese);
    ASSERT_GE(outer, 0);
    EXPECT_EQ(Text(kShortcutDescription, outer), "Edits text");
    const int32_t inner = FindShortcut(m_Store, "Inner.lnk");
    ASSERT_GE(inner, 0);
    EXPECT_EQ(Text(kShortcutPath, inner), folder);
    EXPECT_EQ(Text(kShortcutDescription, inner), "Inside the omega folder");
}

// WinShellLinkTarget resolves through the shell object. The shell-folder link yields empty, the
// program link yields a path, and a file that does not exist yields empty.
TEST_F(ShortcutsWin, ShellObjectFallbackHasNoTargetForNonFileLinks) {
    lnktest::SLinkRequest request = lnktest::StandardLinks(Folder(), 3);
    ASSERT_EQ(lnktest::WriteShellLink(request), S_OK);
    EXPECT_EQ(WinShellLinkTarget(WideToAnsi(request.file)), "");
    request = lnktest::StandardLinks(Folder(), 0);
    ASSERT_EQ(lnktest::WriteShellLink(request), S_OK);
    EXPECT_FALSE(WinShellLinkTarget(WideToAnsi(request.file)).empty());
    EXPECT_EQ(WinShellLinkTarget(m_Dir.File("missing.lnk")), "");
}

// The constructor creates the Run key under the given root if needed and writes a REG_SZ value.
// Its size counts the terminating null, so "notepad.exe /tray" stores 18 bytes. Ok is true only
// when both steps succeeded. The destructor deletes the value by name whatever Ok says, ignores
// errors, and leaves the key in place.
class CRunValue {
public:
    CRunValue(HKEY root, const char* name, const std::string& text) : m_Root(root), m_Name(name) {
        HKEY key = nullptr;
        m_Ok = RegCreateKeyExA(root, kRun, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) == ERROR_SUCCESS;
        if (m_Ok) {
            m_Ok = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                  static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
            RegCloseKey(key);
        }
    }
    ~CRunValue() {
        HKEY key = nullptr;
        if (RegOpenKeyExA(m_Root, kRun, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            RegDeleteValueA(key, m_Name.c_str());
            RegCloseKey(key);
        }
    }
    bool Ok() const { return m_Ok; }
    static constexpr char kRun[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";

private:
    HKEY m_Root;
    std::string m_Name;
    bool m_Ok = false;
};

// Three Run values cover three cases. A bare program name should be resolved to a full path. A
// quoted path containing blanks should be split into program and parameters. A command whose
// program cannot be found should be kept whole.
TEST_F(ShortcutsWin, StartupEntriesFromFoldersAndRunKeys) {
    const CRunValue user(HKEY_CURRENT_USER, "TmTray", "notepad.exe /tray");
    const CRunValue machine(HKEY_LOCAL_MACHINE, "TmAgent", "\"C:\\Program Files\\Tm Agent\\agent.exe\" -svc");
    const CRunValue raw(HKEY_LOCAL_MACHINE, "TmMissing", "nowhere-tm.exe -x");
    ASSERT_TRUE(user.Ok() && machine.Ok() && raw.Ok());
    // A hidden file in the user's startup folder is listed too.
    const std::string startup = StartupFolder();
    std::string seeded;
    // With no recorded startup folder, no file is seeded and the file check at the end is skipped.
    if (!startup.empty()) {
        // The result is ignored because the folder normally exists already.
        CreateDirectoryA(startup.c_str(), nullptr);
        seeded = WithPathSeparator(startup) + "tm-startup.ini";
        tmtest::WriteFileText(seeded, "[x]");
        SetFileAttributesA(seeded.c_str(), FILE_ATTRIBUTE_HIDDEN);
    }
    CFakeDetectorHost host;
    CHWWin32 detector(m_Store, nullptr, host);
    detector.DetectStartupApps();
    // The file is deleted right after detection so it does not outlive the test. Its attribute is
    // set back to normal first.
    if (!seeded.empty()) {
        SetFileAttributesA(seeded.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(seeded.c_str());
    }

    bool tray = false, agent = false, missing = false, file = false;
    for (int32_t i = 0; i < m_Store.GetInstanceCount(kStartupAppsName); ++i) {
        const std::string name = Text(kStartupAppsName, i);
        const std::string params = Text(kStartupAppsParams, i);
        // The bare notepad.exe is accepted in either the system32 or the Windows folder.
        if (UpperCaseAscii(name) == "C:\\WINDOWS\\SYSTEM32\\NOTEPAD.EXE" || UpperCaseAscii(name) == "C:\\WINDOWS\\NOTEPAD.EXE") {
            tray = true;
            EXPECT_EQ(params, "/tray");
        } else if (name == "C:\\Program Files\\Tm Agent\\agent.exe") {
            agent = true;
            EXPECT_EQ(params, "-svc");
        } else if (name == "nowhere-tm.exe -x") {
            missing = true;
            EXPECT_FALSE(Has(kStartupAppsParams, i));
        } else if (name == "tm-startup.ini") {
            file = true;
            EXPECT_TRUE(Has(kStartupAppsParams, i));
        }
    }
    EXPECT_TRUE(tray);
    EXPECT_TRUE(agent);
    EXPECT_TRUE(missing);
    if (!seeded.empty()) {
        EXPECT_TRUE(file);
    }
}

// This test depends on Wine's registry. The browser and mail entries must name existing files,
// each listed special folder must be non-empty, and the Program Files value must equal what
// WinGetProgramFilesDir returns.
TEST_F(ShortcutsWin, DefaultProgramsAndFolders) {
    CFakeDetectorHost host;
    CHWWin32 detector(m_Store, nullptr, host);
    detector.DetectWebBrowser();
    detector.DetectMailClient();
    detector.DetectShortcuts();
    // Wine registers its own browser and mail handlers.
    for (int32_t id : {kWebBrowser, kMailClient}) {
        const std::string program = m_Store.GetValueText(id, nullptr);
        EXPECT_FALSE(program.empty()) << std::hex << id;
        // GetFileAttributesA fails for a path that does not exist, so a name alone does not pass
        // this check.
        EXPECT_NE(GetFileAttributesA(program.c_str()), INVALID_FILE_ATTRIBUTES) << program;
    }
    for (int32_t id : {kAllUsersStartMenuDir, kCurrentUserStartMenuDir, kCurrentUserDesktopDir, kAppData, kFonts,
                       kDocuments, kProgramFilesDir}) {
        const std::string dir = m_Store.GetValueText(id, nullptr);
        EXPECT_FALSE(dir.empty()) << std::hex << id;
    }
    EXPECT_EQ(m_Store.GetValueText(kProgramFilesDir, nullptr), WinGetProgramFilesDir());
}

}  // namespace
