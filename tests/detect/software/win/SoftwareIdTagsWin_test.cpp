// The tag sub-step over this Wine prefix's common application data folder,
// seeded with tags whose folder and file names lie outside plain ASCII and
// with a tag nested far deeper than any stack holds.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cwchar>
#include <set>
#include <string>
#include <vector>

#include "core/CodePage.h"
#include "core/ScanLogger.h"
#include "core/TextHelpers.h"
#include "detect/detector/FakeDetectorHost.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/software/win/SoftwareIdTagsWin.h"
#include "../../os/OsStoreFixture.h"
#include "../SwidTagText.h"

namespace {

constexpr int32_t kIdTitle = 0x1831;
constexpr int32_t kIdPath = 0x183C;

std::string Titled(const std::string& title) {
    return kSwidTagHead + ("<swid:product_title>" + title + "</swid:product_title>") + kSwidTagTail;
}

// Through the wide functions, so that the names do not depend on the code
// page under test.
void WriteWide(const std::wstring& path, const std::string& bytes) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    ASSERT_EQ(written, bytes.size());
}

void RemoveFolder(const std::wstring& folder) {
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) DeleteFileW((folder + L"\\" + fd.cFileName).c_str());
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryW(folder.c_str());
}

std::string ShortPathOf(const std::wstring& path) {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD n = GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    return n > 0 && n < MAX_PATH ? WideToAnsi(buffer) : std::string();
}

class SoftwareIdTagsWin : public OsStoreTest {
protected:
    void SetUp() override {
        OsStoreTest::SetUp();
        wchar_t common[MAX_PATH] = {};
        ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, 0, common), S_OK);
        m_Common = common;
        SetLogLevel(kScanLogDebug);
        m_Logger = StartLogging(false);
    }
    void TearDown() override {
        StopLogging();
        SetLogLevel(kScanLogOff);
        for (const std::wstring& folder : m_Folders) RemoveFolder(folder);
    }
    // A new folder directly in the common application data folder.
    std::wstring Folder(const std::wstring& name) {
        const std::wstring folder = m_Common + L"\\" + name;
        CreateDirectoryW(folder.c_str(), nullptr);
        m_Folders.push_back(folder);
        return folder;
    }
    std::vector<std::string> Values(int32_t id) const {
        std::vector<std::string> values;
        for (int32_t i = 0; i < m_Store.GetInstanceCount(id); ++i) values.push_back(Text(id, i));
        return values;
    }
    void Run() {
        CHWWin32 detector(m_Store, nullptr, m_Host);
        GetSoftwareIdentificationTags(detector);
    }

    CFakeDetectorHost m_Host;
    CScanLogger* m_Logger = nullptr;
    std::wstring m_Common;
    std::vector<std::wstring> m_Folders;
};

// Names in the code page the rest of the scan uses are listed and opened.
TEST_F(SoftwareIdTagsWin, NamesOutsidePlainAsciiAreFoundAndRead) {
    const std::wstring societe = L"Soci\u00E9t\u00E9 Tally", cafe = L"caf\u00E9.swidtag", naive = L"na\u00EFve.swidtag";
    for (const std::wstring& name : {societe, cafe, naive})
        ASSERT_EQ(AnsiToWide(WideToAnsi(name)), name) << "code page 1252, which the Wine runners set, spells them";
    const std::wstring accented = Folder(societe), plain = Folder(L"TallyPlainVendor");
    WriteWide(accented + L"\\" + cafe, Titled("In Soci\xC3\xA9t\xC3\xA9"));
    WriteWide(plain + L"\\" + naive, Titled("Na\xC3\xAFve"));
    Run();
    const std::vector<std::string> titles = Values(kIdTitle), paths = Values(kIdPath);
    struct Case { std::wstring path; std::string title; } cases[] = {
        {accented + L"\\" + cafe, Utf8ToAnsi("In Soci\xC3\xA9t\xC3\xA9")},
        {plain + L"\\" + naive, Utf8ToAnsi("Na\xC3\xAFve")},
    };
    for (const Case& c : cases) {
        const auto at = std::find(paths.begin(), paths.end(), AsciiLowerCase(WideToAnsi(c.path)));
        ASSERT_NE(at, paths.end()) << WideToAnsi(c.path);
        EXPECT_EQ(titles[static_cast<size_t>(at - paths.begin())], c.title);
    }
}

// Names the code page cannot hold come by their short names, as the walk
// lists them: the ANSI listing gave "??" for one, a look-alike that does not
// exist for another, and never entered such a folder, all without a line.
TEST_F(SoftwareIdTagsWin, NamesOutsideTheCodePageAreListedByTheirShortNames) {
    if (GetACP() != 1252) GTEST_SKIP() << "needs code page 1252; this process has " << GetACP();
    const std::wstring vendor = Folder(L"TallyWideVendor"), omegaDir = Folder(L"\u03A9dir");
    const std::wstring japanese = vendor + L"\\\u65E5\u672C.swidtag", omega = vendor + L"\\\u03A9mega.swidtag",
                       inner = omegaDir + L"\\inner.swidtag";
    WriteWide(japanese, Titled("Japanese Name"));
    WriteWide(omega, Titled("Omega Name"));
    WriteWide(inner, Titled("In Omega Folder"));
    Run();
    const std::vector<std::string> titles = Values(kIdTitle), paths = Values(kIdPath);
    struct Case { std::wstring file; const char* title; } cases[] = {
        {japanese, "Japanese Name"}, {omega, "Omega Name"}, {inner, "In Omega Folder"}};
    for (const Case& c : cases) {
        const std::string shortPath = AsciiLowerCase(ShortPathOf(c.file));
        ASSERT_FALSE(shortPath.empty());
        EXPECT_EQ(std::count(titles.begin(), titles.end(), c.title), 1) << c.title;
        // Stored by the spelling the walk gives, which opens the file.
        const auto at = std::find_if(paths.begin(), paths.end(), [&](const std::string& p) {
            return AsciiLowerCase(ShortPathOf(AnsiToWide(p))) == shortPath;
        });
        ASSERT_NE(at, paths.end()) << c.title;
        EXPECT_EQ(titles[static_cast<size_t>(at - paths.begin())], c.title);
    }
    const std::string log = m_Logger->BufferedText();
    const std::string method = "Warning: CHWWin32::GetSoftwareIdentificationTags: ";
    EXPECT_NE(log.find(method + "2 names in " + WideToAnsi(vendor) +
                       "\\ cannot be written in code page 1252; listed by their short names"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" names in " + WideToAnsi(m_Common) + "\\ cannot be written in code page 1252"),
              std::string::npos)
        << log;
}

// Installation folders come in many spellings; each is listed once and each
// tag kept once, also when the common data folder holds the folder as well.
TEST_F(SoftwareIdTagsWin, EachFolderIsListedOnceWhateverItsSpelling) {
    const std::wstring folder = Folder(L"Tally Spelled Vendor");
    WriteWide(folder + L"\\a.swidtag", Titled("Spelled A"));
    WriteWide(folder + L"\\b.swidtag", Titled("Spelled B"));
    const std::string longPath = WideToAnsi(folder), shortPath = ShortPathOf(folder);
    ASSERT_FALSE(shortPath.empty());
    ASSERT_NE(shortPath, longPath);
    std::string slashed = shortPath;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    CHWWin32 detector(m_Store, nullptr, m_Host);
    for (const std::string& spelling : {longPath, shortPath, slashed, longPath + "\\.", shortPath + "\\.\\",
                                        AsciiLowerCase(longPath), longPath + "\\..\\Tally Spelled Vendor"})
        detector.GetInstallLocations().insert(spelling);
    GetSoftwareIdentificationTags(detector);
    const std::vector<std::string> titles = Values(kIdTitle);
    for (const char* title : {"Spelled A", "Spelled B"})
        EXPECT_EQ(std::count(titles.begin(), titles.end(), title), 1) << title;
}

// One planted file once ended the scan with no scan file and no message.
TEST_F(SoftwareIdTagsWin, ADeeplyNestedTagIsPassedOverAndTheRestRead) {
    const std::wstring vendor = Folder(L"TallyDeepVendor");
    std::string deep;
    for (int i = 0; i < 40000; ++i) deep += "<a>";
    for (int i = 0; i < 40000; ++i) deep += "</a>";
    WriteWide(vendor + L"\\deep.swidtag", kSwidTagHead + deep + kSwidTagTail);
    WriteWide(vendor + L"\\good.swidtag", Titled("Next To The Deep One"));
    Run();
    const std::string log = m_Logger->BufferedText();
    const std::string deepPath = AsciiLowerCase(WideToAnsi(vendor + L"\\deep.swidtag"));
    EXPECT_NE(log.find("Warning: CHWDetect::ParseSoftwareIdentificationTags: " + deepPath + " passed over"),
              std::string::npos)
        << log;
    const std::vector<std::string> titles = Values(kIdTitle);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Next To The Deep One"), 1);
    const std::vector<std::string> paths = Values(kIdPath);
    EXPECT_EQ(std::count(paths.begin(), paths.end(), deepPath), 0);
}


// One file is one record however it is reached: by a hard link in another
// folder and by the "\\?\" and "\\.\" spellings of its folder.
TEST_F(SoftwareIdTagsWin, OneFileReachedByManyPathsIsOneRecord) {
    const std::wstring vendor = Folder(L"TallyIdentityVendor"), other = Folder(L"TallyIdentityOther");
    WriteWide(vendor + L"\\a.swidtag", Titled("Identity A"));
    ASSERT_TRUE(CreateHardLinkW((other + L"\\copy.swidtag").c_str(), (vendor + L"\\a.swidtag").c_str(), nullptr))
        << GetLastError();
    CHWWin32 detector(m_Store, nullptr, m_Host);
    const std::string path = WideToAnsi(vendor);
    for (const std::string& spelling : {"\\\\?\\" + path, "\\\\.\\" + path, path})
        detector.GetInstallLocations().insert(spelling);
    GetSoftwareIdentificationTags(detector);
    const std::vector<std::string> titles = Values(kIdTitle);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Identity A"), 1);
}

// Any user may fill the common data folder with folders named to be listed
// first: a vendor's tag folder is read all the same.
TEST_F(SoftwareIdTagsWin, PlantedFoldersDoNotHideAVendorsTagFolder) {
    for (int i = 0; i < 2001; ++i) {
        wchar_t name[8];
        swprintf(name, 8, L"!%05d", i);
        Folder(name);
    }
    const std::wstring vendor = Folder(L"regid.1986-12.com.tallyvendor");
    WriteWide(vendor + L"\\vendor.swidtag", Titled("Planted Around"));
    Run();
    const std::vector<std::string> titles = Values(kIdTitle);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Planted Around"), 1);
    // Nothing was left unread, so nothing is said to be.
    EXPECT_EQ(m_Logger->BufferedText().find("passed over"), std::string::npos) << m_Logger->BufferedText();
}

// Many letter-case spellings of one deep installation folder cost one
// resolution on disk, not one each.
TEST_F(SoftwareIdTagsWin, ManySpellingsOfADeepFolderAreResolvedOnce) {
    std::vector<std::wstring> levels = {Folder(L"TallyDeepSpelled")};
    for (int i = 0; i < 14; ++i) {
        levels.push_back(levels.back() + L"\\Level" + std::to_wstring(i));
        ASSERT_TRUE(CreateDirectoryW(levels.back().c_str(), nullptr)) << GetLastError();
    }
    const std::wstring tag = levels.back() + L"\\deep.swidtag";
    WriteWide(tag, Titled("Deep Spelled"));
    const std::string path = WideToAnsi(levels.back());
    CHWWin32 detector(m_Store, nullptr, m_Host);
    std::set<std::string>& spellings = detector.GetInstallLocations();
    // Each number's bits choose which of the lower-case letters to raise.
    std::vector<size_t> letters;
    for (size_t i = 0; i < path.size(); ++i)
        if (std::islower(static_cast<unsigned char>(path[i]))) letters.push_back(i);
    ASSERT_GE(letters.size(), 15u);
    for (int n = 0; n < 20000; ++n) {
        std::string spelling = path;
        for (size_t bit = 0; bit < letters.size() && bit < 31; ++bit)
            if ((n >> bit) & 1) {
                char& c = spelling[letters[bit]];
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
        spellings.insert(spelling);
    }
    const auto start = std::chrono::steady_clock::now();
    GetSoftwareIdentificationTags(detector);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("20000 spellings of a 15-level folder: %.2f s\n", seconds);
    // One resolution takes milliseconds; one per spelling took minutes.
    EXPECT_LT(seconds, 30.0);
    const std::vector<std::string> titles = Values(kIdTitle);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Deep Spelled"), 1);
    DeleteFileW(tag.c_str());
    for (size_t i = levels.size(); i-- > 1;) RemoveDirectoryW(levels[i].c_str());
}

// Any user may plant files named as tags, each as large as the disk lets
// (sparse, so they cost it nothing): none is read, the vendor's tag is, and
// one line says what was left. Each such file once cost a read of 10 MB.
TEST_F(SoftwareIdTagsWin, PlantedLargeFilesAreLeftUnread) {
    const std::wstring planted = Folder(L"TallyPlantedLarge");
    const int count = 200;
    for (int i = 0; i < count; ++i) {
        wchar_t name[32];
        swprintf(name, 32, L"\\p%03d.swidtag", i);
        HANDLE h = CreateFileW((planted + name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
        LARGE_INTEGER end;
        end.QuadPart = 10ll * 1024 * 1024;
        const bool sized = SetFilePointerEx(h, end, nullptr, FILE_BEGIN) && SetEndOfFile(h);
        CloseHandle(h);
        ASSERT_TRUE(sized) << GetLastError();
    }
    const std::wstring vendor = Folder(L"regid.1986-12.com.tallylarge");
    WriteWide(vendor + L"\\vendor.swidtag", Titled("Beside Large Ones"));
    const auto start = std::chrono::steady_clock::now();
    Run();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d planted files of 10 MB: tag step %.2f s\n", count, seconds);
    const std::vector<std::string> titles = Values(kIdTitle);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Beside Large Ones"), 1);
    const std::string log = m_Logger->BufferedText();
    EXPECT_NE(log.find("Warning: CHWWin32::GetSoftwareIdentificationTags: 200 tag files left unread (2097152000 bytes as "
                       "listed), each larger than a tag's 1048576 bytes; the first: " +
                       WideToAnsi(planted) + "\\p000.swidtag"),
              std::string::npos)
        << log.substr(0, 3000);
}

// A tag file another process holds open without sharing cannot be read:
// it is named in a line, and the tag beside it is read.
TEST_F(SoftwareIdTagsWin, ATagThatCannotBeReadIsNamed) {
    const std::wstring vendor = Folder(L"regid.1986-12.com.tallylocked");
    WriteWide(vendor + L"\\locked.swidtag", Titled("Held Open"));
    WriteWide(vendor + L"\\open.swidtag", Titled("Beside The Held One"));
    HANDLE held = CreateFileW((vendor + L"\\locked.swidtag").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << GetLastError();
    Run();
    CloseHandle(held);
    const std::vector<std::string> titles = Values(kIdTitle);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Beside The Held One"), 1);
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Held Open"), 0);
    const std::string log = m_Logger->BufferedText();
    EXPECT_NE(log.find("Warning: CHWDetect::ParseSoftwareIdentificationTags: " +
                       AsciiLowerCase(WideToAnsi(vendor + L"\\locked.swidtag")) + " cannot be read: passed over"),
              std::string::npos)
        << log.substr(0, 3000);
}

}  // namespace
