// Case folding, comparison and wildcards on code-page text: a double-byte
// character's second byte 0x61-0x7A is no letter, so ネット (83 6C ...) and
// キット (83 4C ...) stay two names, and "*" and "?" step over whole characters.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/CodePage.h"
#include "core/PathHelpers.h"
#include "core/TextHelpers.h"
#include "support/DoubleByteCodePage.h"

namespace {

struct SCodePage {
    const char* name;
    LeadByteTest leadBytes;
    // Pairs of different names that a byte-wise fold makes one.
    std::vector<std::pair<std::string, std::string>> colliding;
};

const std::string kNetto = "\x83\x6C\x83\x62\x83\x67";  // ネット
const std::string kKitto = "\x83\x4C\x83\x62\x83\x67";  // キット
const std::string kHyo = "\x95\x5C";                    // 表, second byte "\"
const std::string kSo = "\x83\x5C";                     // ソ, second byte "\"
const std::string kPo = "\x83\x7C";                     // ポ, second byte "|"
const std::string kBo = "\x83\x7B";                     // ボ
const std::string kA = "\x83\x41";                      // ア, second byte "A"
const std::string kDi = "\x83\x61";                     // ヂ, second byte "a"

const SCodePage kCodePages[] = {
    {"932",
     tmtest::IsLeadByte932,
     {
         {kNetto, kKitto},
         {"\x83\x5A\x81\x5B\x83\x8B", "\x83\x7A\x81\x5B\x83\x8B"},  // セール, ホール
         {"\x83\x5A\x83\x62\x83\x67", "\x83\x7A\x83\x62\x83\x67"},  // セット, ホット
         {"\x83\x76\x81\x5B\x83\x8B", "\x83\x56\x81\x5B\x83\x8B"},  // プール, シール
         {"\x83\x4A\x81\x5B\x83\x68", "\x83\x6A\x81\x5B\x83\x68"},  // カード, ニード
         {"\x8E\x67\x97\x70", "\x8E\x47\x97\x70"},                  // 使用, 雑用
         {"\x8E\x91\x97\xBF\x82\x61", "\x8E\x91\x97\xBF\x82\x41"},  // 資料Ｂ and an unassigned 82 41
         {kDi, kA},                                                  // ヂ, ア
     }},
    {"936",
     tmtest::IsLeadByte936,
     {
         {"\x81\x61", "\x81\x41"},  // 乤, 丄 (GBK extension)
         {"\x83\x61", "\x83\x41"},  // 僡, 傾
     }},
    {"950",
     tmtest::IsLeadByte936,
     {
         {"\xA4\x75\xA8\xE3", "\xA4\x55\xA8\xE3"},  // 工具, 下具
     }},
};

void PrintTo(const SCodePage& page, std::ostream* out) { *out << page.name; }

class CaseFoldCodePages : public ::testing::TestWithParam<SCodePage> {};

TEST_P(CaseFoldCodePages, DifferentCharactersStayDifferent) {
    const tmtest::ScopedLeadBytes leadBytes(GetParam().leadBytes);
    for (const auto& [a, b] : GetParam().colliding) {
        for (const std::string& prefix : {std::string(), std::string("E:\\"), std::string("x")}) {
            const std::string x = prefix + a, y = prefix + b;
            EXPECT_NE(FoldCase(x), FoldCase(y)) << x;
            EXPECT_FALSE(EqualNoCase(x, y)) << x;
            EXPECT_FALSE(StartsWithNoCase(x + "\\sub", y)) << x;
            EXPECT_EQ(FindNoCase("E:\\" + x + "\\d", y), std::string::npos) << x;
            EXPECT_FALSE(MatchWildcardNoCase(y, x)) << x;
            EXPECT_FALSE(MatchWildcardNoCase("*" + b, x)) << x;
            EXPECT_NE(ComparePaths(x, y), 0) << x;
            EXPECT_NE(ComparePathsNoCase(x, y), 0) << x;
            EXPECT_NE(CPathSortKey(x).Compare(CPathSortKey(y)), 0) << x;
            EXPECT_NE(AsciiLowerCase(x), AsciiLowerCase(y)) << x;
        }
        // Each still equals itself whatever the case of the letters around it.
        EXPECT_TRUE(EqualNoCase("e:\\" + a + "x", "E:\\" + a + "X")) << a;
        EXPECT_TRUE(MatchWildcardNoCase("E:\\*" + a + "*", "e:\\d\\" + a + "\\f.exe")) << a;
    }
}

TEST_P(CaseFoldCodePages, FoldKeepsCharactersAndFoldsSingleBytes) {
    const tmtest::ScopedLeadBytes leadBytes(GetParam().leadBytes);
    const std::string text = "c:\\" + kNetto + "\\" + kHyo + "\\a" + kPo + "b.exe";
    const std::string folded = FoldCase(text);
    EXPECT_EQ(folded, "C:\\" + kNetto + "\\" + kHyo + "\\A" + kPo + "B.EXE");
    // Characters stand where they stood: a reading of the original holds.
    std::vector<uint8_t> before, after;
    GetMbcsByteClasses(text, before);
    GetMbcsByteClasses(folded, after);
    EXPECT_EQ(before, after);
    EXPECT_EQ(AsciiLowerCase("X:\\" + kA + "\\Y"), "x:\\" + kA + "\\y");
}

TEST_P(CaseFoldCodePages, SecondBytesAreNoLettersSeparatorsOrBars) {
    const tmtest::ScopedLeadBytes leadBytes(GetParam().leadBytes);
    const struct {
        std::string text, part;
        bool found;
    } finds[] = {
        {"E:\\" + kDi + "\\x", "a", false},          // ヂ's second byte is no "a"
        {"E:\\" + kDi + "\\x", "A", false},
        {"E:\\" + kHyo + "sub", "\\sub", false},      // 表's second byte is no "\"
        {"E:\\" + kPo + "x", "|x", false},            // ポ's second byte is no "|"
        {"E:\\" + kNetto + "\\x", kNetto, true},
        {"E:\\" + kNetto + "x", "x", true},
    };
    for (const auto& f : finds)
        EXPECT_EQ(FindNoCase(f.text, f.part) != std::string::npos, f.found) << f.text << " / " << f.part;
    // A prefix or suffix that ends or starts inside a character is none.
    EXPECT_FALSE(StartsWithNoCase(kHyo + "x", kHyo.substr(0, 1)));
    EXPECT_FALSE(EndsWithNoCase("x" + kHyo, "\\"));
    EXPECT_TRUE(EndsWithNoCase("x" + kHyo + ".GZ", ".gz"));
    EXPECT_FALSE(EqualNoCase(kPo, kBo));
}

TEST_P(CaseFoldCodePages, WildcardsStepOverWholeCharacters) {
    const tmtest::ScopedLeadBytes leadBytes(GetParam().leadBytes);
    const struct {
        std::string pattern, text;
        bool match;
    } cases[] = {
        // "*" may not end inside 表 and leave its second byte to a "\".
        {"E:\\*\\sub", "E:\\" + kHyo + "sub", false},
        {"E:\\*\\temp", "E:\\" + kSo + "temp", false},
        {"E:\\*\\sub", "E:\\" + kHyo + "\\sub", true},
        {"E:\\*\\SUB", "e:\\x" + kSo + "\\sub", true},
        // "?" is one character, two bytes or one.
        {"?", kHyo, true},
        {"??", kHyo, false},
        {"E:\\?\\x", "E:\\" + kPo + "\\x", true},
        {"E:\\??\\x", "E:\\" + kPo + "\\x", false},
        {"?" + kNetto.substr(2), kKitto, true},
        {"*" + kNetto, "E:\\" + kKitto, false},
        {kPo, kPo, true},
        {kPo, kBo, false},
        {"*|*", "E:\\" + kPo, false},
        {"*\\*", kHyo, false},
        {"*", kHyo, true},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchWildcardNoCase(c.pattern, c.text), c.match) << c.pattern << " ~ " << c.text;
}

INSTANTIATE_TEST_SUITE_P(DoubleByte, CaseFoldCodePages, ::testing::ValuesIn(kCodePages),
                         [](const auto& info) { return std::string("cp") + info.param.name; });

// Outside a double-byte code page the fold is what it was: A-Z and the code
// page's single-byte letters.
TEST(CaseFoldSingleByte, WesternNamesFoldAsBefore) {
    EXPECT_EQ(FoldCase("c:\\program files\\caf\xE9\\setup.exe"), "C:\\PROGRAM FILES\\CAF\xC9\\SETUP.EXE");
    EXPECT_TRUE(EqualNoCase("caf\xE9", "CAF\xC9"));
    EXPECT_TRUE(MatchWildcardNoCase("*\\caf?\\*.EXE", "C:\\CAF\xC9\\x.exe"));
    EXPECT_EQ(FindNoCase("C:\\Program Files\\Cache", "cache"), 17u);
    EXPECT_TRUE(StartsWithNoCase("HKEY_Local", "hkey_"));
    EXPECT_EQ(AsciiLowerCase("C:\\A\xC9"), "c:\\a\xC9");
}

}  // namespace
