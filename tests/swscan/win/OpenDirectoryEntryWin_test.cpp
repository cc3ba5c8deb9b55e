// The open directory over the file system's own listing: a real folder with a
// subfolder, a class file and a gzip-compressed tar, walked into the tar; the
// files' last-access times survive the work when the configuration asks so;
// a class file named outside the code page.
#include <gtest/gtest.h>
#include <windows.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "core/CodePage.h"
#include "support/TestSupport.h"
#include "swscan/FileIdentify.h"
#include "swscan/QSEOpenDirectoryEntry.h"
#include "swscan/win/QSEDirSearchDOS.h"

using Open = CQSEOpenDirectoryEntry;

namespace {

// Slashes become backslashes because the DOS search and the expected full paths use "\".
std::string WinPath(const tmtest::TempDir& d) {
    std::string p = d.Path().string();
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

// One ustar member and the two closing blocks.
std::vector<uint8_t> TarOf(const std::string& name, const std::string& content) {
    // Header field offsets used below: name 0, mode 100, uid 108, gid 116, size 124, mtime 136,
    // checksum 148, type 156, magic 257, version 263.
    std::vector<uint8_t> tar(512, 0);
    auto put = [&tar](size_t at, const std::string& text) { memcpy(tar.data() + at, text.data(), text.size()); };
    put(0, name);
    put(100, "0000644");
    put(108, "0000000");
    put(116, "0000000");
    char field[16];
    // The size is written as 11 octal digits, so "hello" gives "00000000005".
    snprintf(field, sizeof field, "%011o", static_cast<unsigned>(content.size()));
    put(124, field);
    put(136, "14000000000");
    tar[156] = '0';
    put(257, "ustar");
    put(263, "00");
    // The checksum is summed with its own 8 bytes counted as spaces, as ustar requires. It is then
    // written as six octal digits, a NUL at 154 and the space left at 155.
    memset(tar.data() + 148, ' ', 8);
    unsigned sum = 0;
    for (uint8_t b : tar) sum += b;
    snprintf(field, sizeof field, "%06o", sum);
    put(148, field);
    tar[154] = 0;
    std::vector<uint8_t> data(content.begin(), content.end());
    // The content is padded to a whole number of 512-byte blocks, so 5 bytes become 512.
    data.resize((content.size() + 511) / 512 * 512, 0);
    tar.insert(tar.end(), data.begin(), data.end());
    // Two zero blocks end the archive.
    tar.resize(tar.size() + 1024, 0);
    return tar;
}

void WriteGZip(const std::string& path, const std::vector<uint8_t>& data) {
    gzFile f = gzopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    gzwrite(f, data.data(), static_cast<unsigned>(data.size()));
    gzclose(f);
}

uint64_t AccessTicks(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    // The result is 0 when the attributes cannot be read, so a missing file shows as a mismatch.
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &d)) return 0;
    return (static_cast<uint64_t>(d.ftLastAccessTime.dwHighDateTime) << 32) | d.ftLastAccessTime.dwLowDateTime;
}

void SetAccessTicks(const std::string& path, uint64_t ticks) {
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    // The FILETIME is filled low part first, then high part, the reverse of how AccessTicks joins
    // them.
    FILETIME t = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    // Null creation and write times are left unchanged, so only the last-access time is set.
    SetFileTime(h, nullptr, &t, nullptr);
    CloseHandle(h);
}

TEST(OpenDirectoryEntryWin, WalksARealFolderIntoAGzippedTar) {
    tmtest::TempDir temp;
    const std::string base = WinPath(temp);
    CreateDirectoryA((base + "\\sub").c_str(), nullptr);
    tmtest::WriteFileText(base + "\\Main.class", std::string("\xCA\xFE\xBA\xBE\x00\x00\x00\x34", 8) + "body");
    WriteGZip(base + "\\t.tar.gz", TarOf("inside.txt", "hello"));
    // The access time is set to a fixed older value first, so any update made by reading the file
    // shows as a difference.
    const uint64_t oldAccess = 0x01D0000000000000ull;
    SetAccessTicks(base + "\\t.tar.gz", oldAccess);

    Open::SServices services;
    services.storeByDefault = true;
    // The setting is static, so it is switched on only for this walk and off again afterwards to
    // keep it out of other tests.
    CQSEDirSearchDOS::SetPreserveLastAccess(true);
    CQSEDirectoryEntry root;
    root.InitialiseRootDir(base);
    std::set<std::string> seen;
    std::unique_ptr<CQSEDirectoryEntry> gzEntry, inner;
    {
        Open open(&root, services);
        int32_t kind = -1;
        bool filtered = false;
        // The loop ends on a nonzero result from IsMore as well as on the end kind.
        while (open.IsMore(kind, filtered) == 0 && kind != Open::kKindEnd) {
            std::string name = open.GetName();
            // The real listing reports "." and ".."; they are skipped and not recorded.
            if (name == "." || name == "..") continue;
            // Keys are kind and name, and the expected set shows 0 for the subfolder and 1 for
            // files.
            seen.insert(std::to_string(kind) + ":" + name);
            if (kind != Open::kKindFile) continue;
            ASSERT_EQ(0, open.OpenFile()) << name;
            ASSERT_EQ(0, open.Identify()) << name;
            ASSERT_EQ(0, open.CalcSignature()) << name;
            auto record = open.MakeRecord();
            if (name == "t.tar.gz") {
                EXPECT_EQ(static_cast<uint32_t>(kArcGZ), open.GetArcType());
                gzEntry = open.NewArchiveEntry(record.get());
                ASSERT_TRUE(gzEntry);
                // Both entries are made before CloseFile, while the gz file is still open.
                inner = open.NewInnerArchiveEntry(record.get(), *gzEntry);
            } else {
                EXPECT_EQ(static_cast<uint32_t>(kExeJavaClass), open.GetExeType());
                // The signature is the CRC-32 of the whole 12-byte file.
                EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>("\xCA\xFE\xBA\xBE\x00\x00\x00\x34" "body"), 12),
                          open.GetSignature());
            }
            open.CloseFile();
        }
    }
    CQSEDirSearchDOS::SetPreserveLastAccess(false);
    EXPECT_EQ((std::set<std::string>{"0:sub", "1:Main.class", "1:t.tar.gz"}), seen);
    // The gz file was opened, read and identified, yet its access time is unchanged.
    EXPECT_EQ(oldAccess, AccessTicks(base + "\\t.tar.gz"));
    ASSERT_TRUE(inner);
    EXPECT_EQ(base + "\\t.tar.gz\\t.tar", inner->GetFullPath());

    // The inner tar entry is walked at once; its single member is reported, then the end.
    Open open(inner.get(), services);
    int32_t kind = -1;
    bool filtered = false;
    open.IsMore(kind, filtered);
    ASSERT_EQ(Open::kKindMember, kind);
    auto record = open.NewMemberRecord();
    ASSERT_TRUE(record);
    EXPECT_EQ("inside.txt", record->GetName());
    // The size 5 is the length of "hello".
    EXPECT_EQ(5u, record->GetSize());
    open.IsMore(kind, filtered);
    EXPECT_EQ(Open::kKindEnd, kind);
}

// Listed by its short name, whose extension is cut to "CLA", a class file is
// still signed with the CRC of its whole content, as its long name asks.
TEST(OpenDirectoryEntryWin, AClassFileNamedOutsideTheCodePageIsSignedByItsCrc) {
    ASSERT_EQ(GetACP(), 1252u) << "the Wine runners set a locale of code page 1252";
    tmtest::TempDir temp;
    const std::string base = WinPath(temp), content = std::string("\xCA\xFE\xBA\xBE\x00\x00\x00\x34", 8) + "body";
    // U+03A9 lies outside code page 1252, so the listing reports the file by its short name.
    const std::wstring file = AnsiToWide(base) + L"\\\u03A9main.class";
    HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    DWORD written = 0;
    WriteFile(h, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
    CloseHandle(h);

    CQSEDirectoryEntry root;
    root.InitialiseRootDir(base);
    Open open(&root, Open::SServices());
    int32_t kind = -1;
    bool filtered = false;
    // The loop skips items until the first file, the end or an error.
    while (open.IsMore(kind, filtered) == 0 && kind != Open::kKindEnd && kind != Open::kKindFile) {}
    ASSERT_EQ(Open::kKindFile, kind);
    // GetName returns the short name, not the long one.
    EXPECT_EQ(tmtest::ShortNameOf(file), open.GetName());
    ASSERT_EQ(0, open.OpenFile());
    ASSERT_EQ(0, open.CalcSignature());
    EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())),
              open.GetSignature());
    // The root's kAttrJavaClassCrc attribute shows the file was handled as a class file despite
    // its cut extension.
    EXPECT_TRUE(root.GetAttributes().IsSet(kAttrJavaClassCrc));
    open.CloseFile();
}

}  // namespace
