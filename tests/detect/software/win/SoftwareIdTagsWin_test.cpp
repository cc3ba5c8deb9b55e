// The tag sub-step over this Wine prefix's common application data folder,
// seeded with tags whose folder and file names lie outside plain ASCII and
// with a tag nested far deeper than any stack holds.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>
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

}  // namespace
