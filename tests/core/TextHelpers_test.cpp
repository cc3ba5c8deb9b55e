/*
 * Unit tests for the text helpers: token splitting with CTokenArray and CTextTokenizer, head
 * cutting with CutToken, case-blind prefix and wildcard matching, hex conversion both ways, CPU
 * serial formatting, the file-name character table, and URL detection and trimming. The
 * table-driven tests stream each row's input into the failure message, so a failing row names
 * itself.
 */
#include <gtest/gtest.h>

#include "core/TextHelpers.h"
#include "core/TextTokenizer.h"
#include "core/TokenArray.h"

namespace {

// A text and what a conversion makes of it.
struct TextCase {
    // Input handed to the conversion under test.
    const char* in;
    // Expected result, compared as a std::string.
    const char* out;
};

// When the last argument is false, empty tokens are dropped. When it is true, leading and inner
// empties are kept but the one after the final ';' is not, so ";a;;b;" gives four items. Each
// character of the delimiter string splits on its own. An empty text yields no items in either
// mode.
TEST(CTokenArray, SplitModes) {
    CTokenArray a;
    a.Split(";a;;b;", ";", false);
    EXPECT_EQ(a, (std::vector<std::string>{"a", "b"}));
    a.Split(";a;;b;", ";", true);
    EXPECT_EQ(a, (std::vector<std::string>{"", "a", "", "b"}));
    a.Split("a b,c", " ,", false);
    EXPECT_EQ(a, (std::vector<std::string>{"a", "b", "c"}));
    a.Split("", ";", true);
    EXPECT_TRUE(a.empty());
}

// Negative indexes count back from the end: on three items, -1 is "z" and -3 is "x". Both -4 and 5
// fall outside and give an empty string.
TEST(CTokenArray, GetItemCountsFromEitherEnd) {
    CTokenArray a;
    a.Split("x,y,z", ",");
    EXPECT_EQ(a.GetItem(0), "x");
    EXPECT_EQ(a.GetItem(-1), "z");
    EXPECT_EQ(a.GetItem(-3), "x");
    EXPECT_EQ(a.GetItem(-4), "");
    EXPECT_EQ(a.GetItem(5), "");
    EXPECT_EQ(&a.GetItem(5), &a.GetItem(-9));  // one shared empty string
}

// The tokenizer returns the empty token before a leading ',', but the ",," run between a and b
// yields none. Past the last token, HasMoreTokens is false and NextToken returns "".
TEST(CTextTokenizer, ReturnsTokensAndSkipsDelimiterRuns) {
    CTextTokenizer t(",a,,b", ",");
    EXPECT_EQ(t.NextToken(), "");
    EXPECT_EQ(t.NextToken(), "a");
    EXPECT_TRUE(t.HasMoreTokens());
    EXPECT_EQ(t.NextToken(), "b");
    EXPECT_FALSE(t.HasMoreTokens());
    EXPECT_EQ(t.NextToken(), "");
}

// The text before the first separator goes into token, and that separator is dropped from text.
// With no separator, the whole text becomes the token and text empties. A call on already empty
// text returns false. CutTokenAny cuts at whichever listed character comes first, here ':'.
TEST(CutToken, TakesTheHeadAndKeepsTheRest) {
    std::string text = "a=b=c", token;
    ASSERT_TRUE(CutToken(text, token, '='));
    EXPECT_EQ(token, "a");
    EXPECT_EQ(text, "b=c");
    text = "plain";
    ASSERT_TRUE(CutToken(text, token, '='));
    EXPECT_EQ(token, "plain");
    EXPECT_EQ(text, "");
    EXPECT_FALSE(CutToken(text, token, '='));
    text = "k:v;w";
    ASSERT_TRUE(CutTokenAny(text, token, ";:"));
    EXPECT_EQ(token, "k");
    EXPECT_EQ(text, "v;w");
}

// An empty prefix matches, a prefix longer than the text does not, and the prefix must start at
// position 0.
TEST(StartsWithNoCase, Cases) {
    EXPECT_TRUE(StartsWithNoCase("HKEY_Local", "hkey_"));
    EXPECT_TRUE(StartsWithNoCase("abc", ""));
    EXPECT_FALSE(StartsWithNoCase("ab", "abc"));
    EXPECT_FALSE(StartsWithNoCase("xabc", "abc"));
}

// Digits are paired into bytes from pos on. "1A2" gives 0x1A and then the lone '2' as 0x02,
// leaving b[2] at 0xEE. From pos 2, mixed-case "fFa0" gives 0xFF 0xA0 and pos stops at 6. With
// room for two bytes, "112233" stops after four digits.
TEST(HexToBytes, DigitsBytesAndLimits) {
    uint8_t b[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    size_t pos = 0;
    EXPECT_EQ(HexToBytes("1A2", pos, b, 4), 2u);
    EXPECT_EQ(b[0], 0x1A);
    EXPECT_EQ(b[1], 0x02);
    EXPECT_EQ(b[2], 0xEE);
    EXPECT_EQ(pos, 3u);

    pos = 2;
    EXPECT_EQ(HexToBytes("x:fFa0g", pos, b, 4), 2u);
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0xA0);
    EXPECT_EQ(pos, 6u);  // stops at the 'g'

    pos = 0;
    EXPECT_EQ(HexToBytes("112233", pos, b, 2), 2u);  // room for two bytes only
    EXPECT_EQ(pos, 4u);
    EXPECT_EQ(b[1], 0x22);
}

// Each byte becomes two zero-padded upper-case digits.
TEST(BytesToHex, UpperCaseNoSeparators) {
    const uint8_t b[] = {0x00, 0xAB, 0x7F};
    EXPECT_EQ(BytesToHex(b, 3), "00AB7F");
    EXPECT_EQ(BytesToHex(b, 0), "");
}

// Each value becomes 4-digit groups: 0x000106A5 gives 0001-06A5, 0xDEADBEEF gives DEAD-BEEF, and
// 0x1 pads to 0000-0001.
TEST(FormatCpuSerialNumber, SixGroups) {
    EXPECT_EQ(FormatCpuSerialNumber(0x000106A5, 0xDEADBEEF, 0x1), "0001-06A5-DEAD-BEEF-0000-0001");
}

TEST(IsValidFileNameChar, Table) {
    // Rejected: blank, '.', path and wildcard punctuation, bytes below 0x20 including 0, and 0xFF.
    for (uint8_t c : {uint8_t(' '), uint8_t('"'), uint8_t('*'), uint8_t('.'), uint8_t('/'), uint8_t(':'),
                      uint8_t('<'), uint8_t('>'), uint8_t('?'), uint8_t('\\'), uint8_t('|'), uint8_t(0xFF),
                      uint8_t(0x1F), uint8_t(0)})
        EXPECT_FALSE(IsValidFileNameChar(c)) << int(c);
    // Accepted: letters, '-', '!', and the high bytes 0xE9 and 0xFE.
    for (uint8_t c : {uint8_t('a'), uint8_t('Z'), uint8_t('-'), uint8_t('!'), uint8_t(0xE9), uint8_t(0xFE)})
        EXPECT_TRUE(IsValidFileNameChar(c)) << int(c);
}

TEST(IsUrl, SchemesAndFlags) {
    const struct {
        const char* text;
        bool url, http, secure;
    } cases[] = {
        {"http://h/x", true, true, false},  {"HTTPS://h", true, true, true},   {"ftp://h", true, false, false},
        {"FTPS://h/p", true, false, true},  {"\\\\srv\\share", false, false, false}, {"https:/h", false, false, false},
        {"file://x", false, false, false},  {"", false, false, false},
    };
    for (const auto& c : cases) {
        // Each out flag starts opposite to its expected value, so the checks fail unless IsUrl
        // writes both flags, for non-URLs too.
        bool http = !c.http, secure = !c.secure;
        EXPECT_EQ(IsUrl(c.text, &http, &secure), c.url) << c.text;
        EXPECT_EQ(http, c.http) << c.text;
        EXPECT_EQ(secure, c.secure) << c.text;
    }
}

// Quotes and surrounding blanks or tabs are removed only when a URL remains, even one with a blank
// inside the quotes. Anything else comes back unchanged.
TEST(TrimToUrl, QuotesAndBlanksAroundAUrlGo) {
    const TextCase cases[] = {
        {"\"http://u:pw@host/\"", "http://u:pw@host/"},
        {" \t ftp://host/in  ", "ftp://host/in"},
        {"\" https://host/\" ", "https://host/"},
        {"\"C:\\scans\"", "\"C:\\scans\""},  // not a URL: as it is
        {" \\\\srv\\share", " \\\\srv\\share"},
        {"\"\"", "\"\""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(TrimToUrl(c.in), c.out) << c.in;
}

// '*' matches any run, including an empty one, and '?' matches exactly one character. Letters
// compare case-blind, and a backslash is literal. The pattern must cover the whole text, so "a*c*"
// matches "abbc" with an empty final star but fails on "abbd".
TEST(MatchWildcardNoCase, Patterns) {
    const struct {
        const char* pattern;
        const char* text;
        bool match;
    } cases[] = {
        {"*", "", true},
        {"*", "anything", true},
        {"c:\\windows\\system32\\*.dll", "C:\\WINDOWS\\SYSTEM32\\KERNEL32.DLL", true},
        {"c:\\windows\\system32\\*.dll", "C:\\WINDOWS\\SYSTEM32\\KERNEL32.EXE", false},
        {"c:\\*\\x", "C:\\a\\b\\x", true},
        {"a?c", "ABC", true},
        {"a?c", "AC", false},
        {"*.txt", "readme", false},
        {"a*b*c", "aXXbYYbZc", true},
        {"a\\b", "a\\b", true},  // backslash is literal
        {"a\\*", "a\\", true},
        {"abc", "abcd", false},
        {"", "", true},
        // A star that ends the pattern, reached early, late or never.
        {"a*", "a", true},
        {"a*", "abc", true},
        {"ab*", "a", false},
        {"a**", "a", true},
        {"*b*", "aaa", false},
        {"*b*", "aba", true},
        {"a*c*", "abbc", true},
        {"a*c*", "abbd", false},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchWildcardNoCase(c.pattern, c.text), c.match) << c.pattern << " " << c.text;
}

}  // namespace
