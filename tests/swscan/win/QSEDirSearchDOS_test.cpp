/*
 * Tests a Windows directory search that CreateDirSearch starts and that then hands out entries one
 * at a time. The tests cover filtering by an accepted-attribute mask, searches that fail to start,
 * the pacing work each search reports to CScanThrottle, and opening and reading the listed
 * entries. They also cover keeping a file's last access time and naming entries whose long names
 * the ANSI code page cannot hold. Each test builds files in a temporary directory. When
 * CreateDirSearch returns 0, the test takes ownership of the search object through a unique_ptr.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <set>
#include <string>

#include "core/ScanThrottle.h"
#include "core/win/LogCapture.h"
#include "support/TestSupport.h"
#include "swscan/win/QSEDirSearchDOS.h"

namespace {

// Turns the temporary directory's path into backslash form and adds a trailing backslash, so that
// names and wildcards can be appended directly.
std::string Win(const tmtest::TempDir& d) {
    std::string p = d.Path().string();
    for (char& c : p)
        if (c == '/') c = '\\';
    return p + "\\";
}

// Sets only the listed bits on a default-constructed mask; an empty list adds no bits.
CffAttribFlags Accept(std::initializer_list<uint32_t> bits) {
    CffAttribFlags f;
    for (uint32_t b : bits) f.SetBit(b);
    return f;
}

// Returns an empty set when the search cannot start, and in that case the end code is not checked.
std::set<std::string> List(const std::string& pattern, const CffAttribFlags& accepted) {
    std::set<std::string> names;
    CQSEDirSearchBasic* raw = nullptr;
    if (CreateDirSearch(pattern, accepted, 0, &raw) != 0) return names;
    std::unique_ptr<CQSEDirSearchBasic> s(raw);
    // A do-while loop is used because, after a successful CreateDirSearch, the first entry is
    // already current; FindNext is called only to move past it.
    do names.insert(s->GetName());
    while (s->FindNext() == 0);
    // Calling FindNext again after the end must still give the same end code.
    EXPECT_EQ(-57, s->FindNext());
    return names;
}

// Splits a 64-bit FILETIME tick count, in 100-ns units, into its low and high 32-bit halves.
FILETIME TimeOf(uint64_t ticks) { return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}; }

uint64_t AccessTicks(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    // Returns 0 when the file's attributes cannot be read.
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) return 0;
    return (static_cast<uint64_t>(d.ftLastAccessTime.dwHighDateTime) << 32) | d.ftLastAccessTime.dwLowDateTime;
}

void SetAccessTicks(const std::string& path, uint64_t ticks) {
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    // A failed ASSERT here returns only from this helper, not from the calling test.
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    FILETIME t = TimeOf(ticks);
    // Null creation and write times leave those stamps unchanged, so only the last access time is
    // set.
    SetFileTime(h, nullptr, &t, nullptr);
    CloseHandle(h);
}

TEST(QSEDirSearchDOS, ListsWhatTheAcceptedAttributesAllow) {
    tmtest::TempDir dir;
    const std::string d = Win(dir);
    tmtest::WriteFileText(d + "plain.txt", "0123456789");
    tmtest::WriteFileText(d + "hidden.txt", "h");
    SetFileAttributesA((d + "hidden.txt").c_str(), FILE_ATTRIBUTE_HIDDEN);
    CreateDirectoryA((d + "sub").c_str(), nullptr);

    // With hidden, system and directory accepted, the "." and ".." entries and the subdirectory
    // also appear.
    EXPECT_EQ((std::set<std::string>{".", "..", "plain.txt", "hidden.txt", "sub"}),
              List(d + "*", Accept({kAttrHidden, kAttrSystem, kAttrDirectory})));
    // An empty mask drops the hidden file and every directory, including "." and "..".
    EXPECT_EQ((std::set<std::string>{"plain.txt"}), List(d + "*", Accept({})));
    EXPECT_EQ((std::set<std::string>{"plain.txt", "hidden.txt"}), List(d + "*", Accept({kAttrHidden})));

    CQSEDirSearchBasic* raw = nullptr;
    ASSERT_EQ(0, CreateDirSearch(d + "sub*", Accept({kAttrDirectory}), 0, &raw));
    std::unique_ptr<CQSEDirSearchBasic> s(raw);
    EXPECT_EQ("sub", s->GetName());
    EXPECT_TRUE(s->HasAttribute(kAttrDirectory));
    CffAttribFlags a;
    s->GetAttributes(a);
    EXPECT_TRUE(a.IsSet(kAttrDirectory));
    int64_t modified = 0;
    s->GetModified(modified);
    EXPECT_GT(modified, 1500000000000LL);  // ms since 1970, after 2017
}

TEST(QSEDirSearchDOS, SearchesThatCannotStart) {
    tmtest::TempDir dir;
    // The out pointer starts as a non-null value to show that a failing start resets it to null.
    CQSEDirSearchBasic* s = reinterpret_cast<CQSEDirSearchBasic*>(1);
    // A fourth argument of 1 keeps the search from starting, with code 5015.
    EXPECT_EQ(5015, CreateDirSearch(Win(dir) + "*", CffAttribFlags(), 1, &s));
    EXPECT_EQ(nullptr, s);
    EXPECT_NE(0, CreateDirSearch(Win(dir) + "missing\\*", CffAttribFlags(), 0, &s));
    EXPECT_EQ(nullptr, s);
    // An empty listing (no entry passes the mask) ends with -57.
    CreateDirectoryA((Win(dir) + "empty").c_str(), nullptr);
    // For an empty listing, CreateDirSearch itself returns the end code that FindNext gives when a
    // listing runs out.
    EXPECT_EQ(-57, CreateDirSearch(Win(dir) + "empty\\*", CffAttribFlags(), 0, &s));
}

// Every search made counts as walk work, also one that cannot start: a walk
// through many small directories is paced like one through many files.
TEST(QSEDirSearchDOS, EachSearchReportsPacingWork) {
    tmtest::TempDir dir;
    CScanThrottle::Init(9, false);
    uint32_t before = CScanThrottle::GetInstance()->GetWorkCounter();
    CQSEDirSearchBasic* s = nullptr;
    EXPECT_EQ(5015, CreateDirSearch(Win(dir) + "*", CffAttribFlags(), 1, &s));
    uint32_t afterOne = CScanThrottle::GetInstance()->GetWorkCounter();
    EXPECT_GT(afterOne, before);
    tmtest::WriteFileText((dir.Path() / "a.txt").string(), "a");
    ASSERT_EQ(0, CreateDirSearch(Win(dir) + "*", CffAttribFlags(), 0, &s));
    delete s;
    // A search that starts adds the same amount of work as one that fails to start.
    EXPECT_EQ(CScanThrottle::GetInstance()->GetWorkCounter() - afterOne, afterOne - before);
    // Tears the throttle down so that later tests do not share its counter.
    DeleteScanThrottle();
}

TEST(QSEDirSearchDOS, OpensEntriesAndReadsUpToTheListedSize) {
    tmtest::TempDir dir;
    const std::string d = Win(dir);
    tmtest::WriteFileText(d + "a.bin", "0123456789");
    tmtest::WriteFileText(d + "b.bin", "abcdef");
    CQSEDirSearchBasic* raw = nullptr;
    // The pattern names a single file, so that file is the current entry.
    ASSERT_EQ(0, CreateDirSearch(d + "a.bin", CffAttribFlags(), 0, &raw));
    std::unique_ptr<CQSEDirSearchBasic> s(raw);
    // The file grows after it was listed.
    tmtest::WriteFileText(d + "a.bin", "0123456789ABCDEFGHIJ");
    ASSERT_EQ(0, s->OpenFile("a.bin"));
    char buf[64];
    uint32_t got = 0;
    EXPECT_EQ(0, s->ReadFile(buf, sizeof buf, &got));
    // The read stops at the 10 bytes listed, although the file now holds 20.
    EXPECT_EQ(10u, got);
    uint64_t size = 0;
    EXPECT_EQ(0, s->GetSize(size));
    EXPECT_EQ(10u, size);

    // Another name is looked up in the same directory.
    ASSERT_EQ(0, s->OpenFile("b.bin"));
    EXPECT_EQ("b.bin", s->GetName());
    uint64_t pos = 2;
    EXPECT_EQ(0, s->ReadAt(pos, buf, 10, &got));
    // Reading at offset 2 of the 6-byte file with 10 bytes requested gives only the last 4 bytes.
    EXPECT_EQ(4u, got);
    EXPECT_EQ("cdef", std::string(buf, 4));
    EXPECT_EQ(0, s->CloseFile());

    EXPECT_NE(0, s->OpenFile("missing.bin"));
    // After a failed open, no file is open and a read fails with 5013.
    EXPECT_EQ(5013, s->ReadFile(buf, 4, &got));
}

TEST(QSEDirSearchDOS, PreservesTheLastAccessTime) {
    tmtest::TempDir dir;
    const std::string d = Win(dir);
    const std::string path = d + "ro.bin";
    tmtest::WriteFileText(path, "read-only content");
    const uint64_t listed = 130000000000000000ull;  // 2012
    SetAccessTicks(path, listed);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);

    // Runs once with the access time preserved and once without.
    for (bool preserve : {true, false}) {
        CQSEDirSearchDOS::SetPreserveLastAccess(preserve);
        CQSEDirSearchBasic* raw = nullptr;
        ASSERT_EQ(0, CreateDirSearch(path, Accept({kAttrHidden}), 0, &raw));
        std::unique_ptr<CQSEDirSearchBasic> s(raw);
        ASSERT_EQ(0, s->OpenFile("ro.bin"));
        char buf[8];
        uint32_t got = 0;
        s->ReadFile(buf, sizeof buf, &got);
        // Stands for the access the read made.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        // 5000000000 ticks is 500 seconds after the listed time.
        SetAccessTicks(path, listed + 5000000000ull);
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
        EXPECT_EQ(0, s->CloseFile());
        // With preserving on, CloseFile puts back the time seen when listing; with it off, the
        // later stamp stays.
        EXPECT_EQ(preserve ? listed : listed + 5000000000ull, AccessTicks(path)) << preserve;
        // Mask 0x7 covers the read-only, hidden and system bits, which must be unchanged after
        // close in both modes.
        EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN),
                  GetFileAttributesA(path.c_str()) & 0x7);
        // Restores the starting state for the next iteration.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        SetAccessTicks(path, listed);
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    }
    // Sets preserving back to off so that later tests do not inherit it.
    CQSEDirSearchDOS::SetPreserveLastAccess(false);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Makes an empty file through the wide API, so its name can hold characters outside the code page.
void MakeFileW(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    CloseHandle(h);
}

// Names that the active code page cannot hold: the ANSI listing gives "?" or
// a look-alike for them (Omega as "O"), names that do not exist, and a folder
// named so cannot be descended. They are listed by their short names, which
// open, and the listing says so once.
TEST(QSEDirSearchDOS, NamesTheCodePageCannotHoldAreListedByTheirShortNames) {
    // The expected names and the warning text depend on code page 1252.
    ASSERT_EQ(GetACP(), 1252u) << "the Wine runners set a locale of code page 1252";
    tmtest::TempDir dir;
    const std::string d = Win(dir);
    const std::wstring w = dir.Path().wstring() + L"\\";
    const std::wstring folder = L"\u65E5\u672Cdir", japanese = L"\u65E5\u672C.exe", omega = L"\u03A9.exe";
    ASSERT_TRUE(CreateDirectoryW((w + folder).c_str(), nullptr));
    MakeFileW(w + folder + L"\\inner.exe");
    for (const std::wstring& name : {japanese, omega, std::wstring(L"caf\u00E9.txt"), std::wstring(L"plain.txt")})
        MakeFileW(w + name);
    const std::string shortFolder = tmtest::ShortNameOf(w + folder);
    const std::string shortJapanese = tmtest::ShortNameOf(w + japanese), shortOmega = tmtest::ShortNameOf(w + omega);
    // An empty result means the volume gave the entry no short name, and the test cannot run
    // without one.
    ASSERT_FALSE(shortFolder.empty() || shortJapanese.empty() || shortOmega.empty());

    CLogCapture log;
    const std::set<std::string> listed = List(d + "*", Accept({kAttrDirectory}));
    // The café file is kept by its long name, since é is 0xE9 in code page 1252.
    EXPECT_EQ((std::set<std::string>{".", "..", "plain.txt", "caf\xE9.txt", shortFolder, shortJapanese, shortOmega}),
              listed);
    // Every listed name must resolve through the ANSI API.
    for (const std::string& name : listed)
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((d + name).c_str())) << name;
    // The folder is descended by its short name.
    EXPECT_EQ((std::set<std::string>{".", "..", "inner.exe"}), List(d + shortFolder + "\\*", Accept({kAttrDirectory})));

    // One warning for the folder that held such names.
    const std::string text = log.Text();
    // The count is 3: the folder, the Japanese file and the Omega file.
    const std::string warning = "Warning: CQSEDirSearchDOS: 3 names in " + d + " cannot be written in code page 1252";
    EXPECT_NE(text.find(warning), std::string::npos) << text;
    // Equal first and last positions mean the log holds only one warning.
    EXPECT_EQ(text.find("Warning:"), text.rfind("Warning:")) << text;

    // The entry found opens by that name.
    CQSEDirSearchBasic* raw = nullptr;
    ASSERT_EQ(0, CreateDirSearch(d + shortJapanese, CffAttribFlags(), 0, &raw));
    std::unique_ptr<CQSEDirSearchBasic> s(raw);
    EXPECT_EQ(shortJapanese, s->GetName());
    EXPECT_EQ(0, s->OpenFile(shortJapanese));
}

// How an entry is named from its long and short names (wide), in code page
// 1252: the long name when it is held exactly, else the short name, else none.
TEST(QSEDirSearchDOS, ListedNameOfAnEntry) {
    ASSERT_EQ(GetACP(), 1252u) << "the Wine runners set a locale of code page 1252";
    // Each case pairs wide input names with the expected kind of listing and the two narrow
    // outputs.
    struct Case {
        const wchar_t* longName;
        const wchar_t* shortName;
        EListedName expected;
        const char* name;
        const char* shortOut;
    } cases[] = {
        {L"plain.txt", L"", kListedByLongName, "plain.txt", ""},
        {L"caf\u00E9 long.txt", L"CAFLON~1.TXT", kListedByLongName, "caf\xE9 long.txt", "CAFLON~1.TXT"},
        {L"\u20AC.txt", L"", kListedByLongName, "\x80.txt", ""},  // the euro sign is in 1252
        {L"\u03A9.exe", L"_~1.EXE", kListedByShortName, "_~1.EXE", "_~1.EXE"},
        {L"\u65E5\u672Cdir", L"__DI~HGN", kListedByShortName, "__DI~HGN", "__DI~HGN"},
        {L"\u65E5\u672C.exe", L"", kNotListed, "", ""},
        {L"\u03A9.exe", L"\u03A9~1.EXE", kNotListed, "", ""},
    };
    for (const Case& c : cases) {
        // Both outputs start as "x" to show that ListedNameOf overwrites them, even with an empty
        // string.
        std::string name = "x", shortName = "x";
        // The last two cases are not listed: one has no short name, and the other's short name
        // still holds Omega, which code page 1252 lacks.
        EXPECT_EQ(c.expected, ListedNameOf(c.longName, c.shortName, name, shortName)) << c.name;
        EXPECT_EQ(c.name, name);
        EXPECT_EQ(c.shortOut, shortName) << c.name;
    }
}

}  // namespace
