#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "ExeBuilder.h"
#include "MemDirSearch.h"
#include "swscan/DllVerReader.h"
#include "swscan/FileIdentify.h"

#ifdef _WIN32
#include <windows.h>
#endif

using namespace exebuild;

namespace {

using VersionMap = std::map<uint32_t, std::string>;

struct SResult {
    VersionMap strings;
    std::string module, description;
};

SResult ReadWith(const Bytes& file, uint32_t type, bool headGiven) {
    CMemDirSearch s(file);
    CDllVerReader reader(&s);
    SResult r;
    if (headGiven) {
        const uint32_t count = static_cast<uint32_t>(std::min<size_t>(file.size(), CDllVerReader::kHeadBytes));
        reader.ReadVersionInfo(type, r.strings, file.data(), count);
    } else {
        reader.ReadVersionInfo(type, r.strings);
    }
    r.module = reader.GetModuleName();
    r.description = reader.GetDescription();
    return r;
}

// Every case is read both ways: the reader reading the head itself and the
// caller handing over the head it read for identification.
SResult Read(const Bytes& file, uint32_t type) {
    SResult own = ReadWith(file, type, false);
    SResult given = ReadWith(file, type, true);
    EXPECT_EQ(own.strings, given.strings);
    EXPECT_EQ(own.module, given.module);
    EXPECT_EQ(own.description, given.description);
    return own;
}

const StringList kEnglish = {{u"CompanyName", u"Tally Works"}, {u"FileVersion", u"1.2.3.4"},
                             {u"ProductName", u"Tally"}, {u"OriginalFilename", u"tally.dll"}};

Bytes Pe(std::vector<std::pair<uint32_t, Bytes>> languages, SPeOptions o = {}) {
    o.languages = std::move(languages);
    return BuildPe(o);
}

TEST(DllVerReader, ReadsThePEStringsOfTheEnglishTable) {
    auto english = VersionData({{u"040904b0", kEnglish}});
    auto german = VersionData({{u"040704b0", {{u"CompanyName", u"Zaehl AG"}}}});
    auto french = VersionData({{u"040c04b0", {{u"CompanyName", u"Compteurs SA"}}}});
    const VersionMap expected = {{0, "Tally Works"}, {2, "1.2.3.4"}, {5, "tally.dll"}, {6, "Tally"}};

    EXPECT_EQ(expected, Read(Pe({{0x409, english}}), kExeWin32).strings);
    EXPECT_EQ(expected, Read(Pe({{0x407, german}, {0x809, english}, {0x40C, french}}), kExePEX64).strings);
    // No English table: the first language.
    EXPECT_EQ((VersionMap{{0, "Compteurs SA"}}), Read(Pe({{0x40C, french}, {0x407, german}}), kExePEArm).strings);
    // Only executables of the PE kinds are read.
    EXPECT_TRUE(Read(Pe({{0x409, english}}), kExeOther).strings.empty());
    EXPECT_TRUE(Read(Pe({{0x409, english}}), kExeX64ELF).strings.empty());
    // A VarFileInfo before the StringFileInfo is stepped over.
    EXPECT_EQ(expected, Read(Pe({{0x409, VersionData({{u"040904b0", kEnglish}}, true, true)}}), kExeWin32).strings);
}

TEST(DllVerReader, PEResourcesItDoesNotFind) {
    auto data = VersionData({{u"040904b0", kEnglish}});
    SPeOptions other;
    other.sectionName = ".data";
    EXPECT_TRUE(Read(Pe({{0x409, data}}, other), kExeWin32).strings.empty());
    SPeOptions named;
    named.nameId = 2;
    EXPECT_TRUE(Read(Pe({{0x409, data}}, named), kExeWin32).strings.empty());
    SPeOptions icon;
    icon.typeId = 3;
    EXPECT_TRUE(Read(Pe({{0x409, data}}, icon), kExeWin32).strings.empty());
    // 65536 bytes of version data or more: nothing.
    StringList big = kEnglish;
    big.push_back({u"Comments", std::u16string(33000, u'x')});
    auto bigData = VersionData({{u"040904b0", big}});
    ASSERT_GE(bigData.size(), 65536u);
    EXPECT_TRUE(Read(Pe({{0x409, bigData}}), kExeWin32).strings.empty());
    // A section that runs past the end of the file: nothing.
    auto cut = Pe({{0x409, data}});
    cut.resize(cut.size() - 4);
    EXPECT_TRUE(Read(cut, kExeWin32).strings.empty());
}

TEST(DllVerReader, VersionStringValues) {
    const StringList strings = {
        {u"companyNAME", u"  Mixed Case Key  "},
        {u"Comments", u"not one of the eight"},
        {u"FileDescription", u""},
        {u"InternalName", u"   "},
        {u"LegalCopyright", u"A\tB"},
        {u"ProductName", u"caf\u00e9 \u2122"},
        {u"ProductVersion", u"ab\u0100cd"},
        {u"FileVersion", u"\u00a92024\u0080"},
        {u"OriginalFilename", u"x\u0081y\u009dz"},
    };
    auto r = Read(Pe({{0x409, VersionData({{u"040904b0", strings}})}}), kExeWin32).strings;
    EXPECT_EQ("Mixed Case Key", r[0]);
    EXPECT_EQ(0u, r.count(1));  // empty value: no entry
    EXPECT_EQ(1u, r.count(3));  // blanks only: present, empty
    EXPECT_EQ("", r[3]);
    EXPECT_EQ("A?B", r[4]);
    // Each UTF-16 unit gives its low byte, taken as Windows-1252 (0x22 of U+2122 is '"').
    EXPECT_EQ("ab", r[7]);  // U+0100 ends the text
#ifdef _WIN32
    if (GetACP() == 1252) {
        EXPECT_EQ("caf\xe9 \"", r[6]);
        EXPECT_EQ("\xa9" "2024\x80", r[2]);
    }
#else
    // Outside Windows the active code page is 1252 itself.
    EXPECT_EQ("caf\xe9 \"", r[6]);
    EXPECT_EQ("\xa9" "2024\x80", r[2]);
#endif
    EXPECT_EQ("x_y_z", r[5]);  // unassigned in 1252
    EXPECT_EQ(7u, r.size());
}

TEST(DllVerReader, OnlyTheFirstStringTableIsRead) {
    auto data = VersionData({{u"040904b0", {{u"CompanyName", u"First"}}},
                             {u"040904e4", {{u"CompanyName", u"Second"}, {u"ProductName", u"Second"}}}});
    EXPECT_EQ((VersionMap{{0, "First"}}), Read(Pe({{0x409, data}}), kExeWin32).strings);
}

TEST(DllVerReader, HeaderOffsetPastTheHead) {
    auto data = VersionData({{u"040904b0", kEnglish}});
    SPeOptions distant;
    distant.peOffset = 8101;  // read on its own: the section table comes with it
    EXPECT_EQ(4u, Read(Pe({{0x409, data}}, distant), kExeWin32).strings.size());
    distant.peOffset = 8100;  // served from the head, which ends before the section table
    EXPECT_TRUE(Read(Pe({{0x409, data}}, distant), kExeWin32).strings.empty());
}

TEST(DllVerReader, NEVersionAndNames) {
    SNeOptions o;
    o.version = VersionData({{u"040904E4", {{u"CompanyName", u"Sixteen Bit Ltd"}, {u"FileVersion", u"3.10"}}}}, false);
    auto r = Read(BuildNe(o), kExeWin16Exe);
    EXPECT_EQ((VersionMap{{0, "Sixteen Bit Ltd"}, {2, "3.10"}}), r.strings);
    EXPECT_EQ("NEAPP", r.module);
    EXPECT_EQ("Sixteen-bit test application", r.description);

    // The names also for the OS/2 kinds, but no version strings.
    auto os2 = Read(BuildNe(o), kExeOS2_16);
    EXPECT_TRUE(os2.strings.empty());
    EXPECT_EQ("NEAPP", os2.module);

    SNeOptions noDescription = o;
    noDescription.withNonResident = false;
    auto n = Read(BuildNe(noDescription), kExeWin16Dll);
    EXPECT_EQ("NEAPP", n.module);
    EXPECT_EQ("", n.description);
    EXPECT_EQ(2u, n.strings.size());

    for (uint16_t shift : {0, 9, 16, 40}) {
        SNeOptions s = o;
        s.shift = shift;
        auto file = BuildNe(shift < 16 ? s : o);
        if (shift >= 16) PutLe(file, 0x80 + 0x40, shift, 2);  // a corrupt shift count
        auto v = Read(file, kExeWin16Exe);
        EXPECT_EQ(shift < 16 ? 2u : 0u, v.strings.size()) << shift;
    }
}

TEST(DllVerReader, NoNamesForOtherKinds) {
    SNeOptions o;
    auto r = Read(BuildNe(o), kExeX86ELF);
    EXPECT_EQ("", r.module);
    EXPECT_EQ("", r.description);
    EXPECT_TRUE(r.strings.empty());
    auto tiny = Read(Bytes{'M', 'Z'}, kExeWin16Exe);
    EXPECT_EQ("", tiny.module);
}

TEST(DllVerReader, TruncatedFilesNeverReadPastTheirEnd) {
    SNeOptions o;
    o.version = VersionData({{u"040904E4", {{u"CompanyName", u"Sixteen Bit Ltd"}}}}, false);
    auto ne = BuildNe(o);
    auto pe = Pe({{0x409, VersionData({{u"040904b0", kEnglish}})}});
    for (const auto& [file, type] : {std::pair{ne, kExeWin16Exe}, std::pair{pe, kExeWin32}}) {
        for (size_t n = 0; n < file.size(); n += 7) {
            Bytes cut(file.begin(), file.begin() + n);
            auto r = Read(cut, type);
            EXPECT_LE(r.strings.size(), 4u);
        }
    }
}

TEST(DllVerReader, BlockLengthsNearTheLimitEndTheWalk) {
    // A block of length FFFDh: rounded up to a multiple of 4 within 16 bits
    // it would step 0 bytes and the walk would never end.
    Bytes data(65535, 0);
    PutLe(data, 0, 65535, 2);
    const std::u16string root = u"VS_VERSION_INFO";
    for (size_t i = 0; i < root.size(); ++i) PutLe(data, 6 + 2 * i, root[i], 2);
    PutLe(data, 40, 0xFFFD, 2);
    PutLe(data, 46, 'X', 2);
    EXPECT_TRUE(Read(Pe({{0x409, data}}), kExeWin32).strings.empty());
}

TEST(DllVerReader, VersionStringIndex) {
    uint32_t i = 99;
    EXPECT_TRUE(CDllVerReader::GetVersionStringIndex("originalfilename", i));
    EXPECT_EQ(5u, i);
    EXPECT_TRUE(CDllVerReader::GetVersionStringIndex("PRODUCTVERSION", i));
    EXPECT_EQ(7u, i);
    EXPECT_FALSE(CDllVerReader::GetVersionStringIndex("ProductVersion2", i));
    EXPECT_FALSE(CDllVerReader::GetVersionStringIndex("", i));
}

}  // namespace
