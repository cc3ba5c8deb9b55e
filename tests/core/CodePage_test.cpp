#include <gtest/gtest.h>

#include "core/CodePage.h"

namespace {

TEST(CodePage, Utf8RoundTripIncludingAstralPlane) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
    const std::wstring wide = Utf8ToWide(text);
    EXPECT_EQ(WideToUtf8(wide), text);
    EXPECT_EQ(wide.size(), sizeof(wchar_t) == 2 ? 6u : 5u);
}

TEST(CodePage, BrokenUtf8BecomesReplacementCharacters) {
    EXPECT_EQ(WideToUtf8(Utf8ToWide("a\xC3")), "a\xEF\xBF\xBD");
    EXPECT_EQ(WideToUtf8(Utf8ToWide("\xC0\x80")), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong NUL
    EXPECT_EQ(WideToUtf8(Utf8ToWide("\xED\xA0\x80")).substr(0, 3), "\xEF\xBF\xBD");  // lone surrogate
}

TEST(CodePage, SanitizeReplacesControlCharacters) {
    EXPECT_EQ(AnsiToWide("a\x01\tb\nc\rd\x1f", true), L"a?\tb\nc\rd?");
    EXPECT_EQ(AnsiToWide("a\x01", false), std::wstring(L"a\x01"));
    EXPECT_EQ(AnsiToUtf8("x\x02y", true), "x?y");
}

TEST(CodePage, Cp1252ToWide) {
    EXPECT_EQ(Cp1252ToWide(std::string("\x80\x81\x8D\x8F\x90\x9D\x9F\xE9\x05 ")),
              std::wstring(L"\x20AC____\x005F\x0178\x00E9? "));
}

TEST(CodePage, ActiveCodePageConversions) {
    ASSERT_EQ(PlatformActiveCodePage(), 1252u) << "the Wine runners set a locale of code page 1252";
    EXPECT_EQ(Utf8ToAnsi("caf\xC3\xA9 \xE2\x82\xAC"), "caf\xE9 \x80");
    EXPECT_EQ(AnsiToUtf8("caf\xE9 \x80"), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_EQ(Cp1252ToAnsi("\x80\x81"), "\x80_");
    const wchar_t buf[] = {L'a', L'b', L'c'};
    EXPECT_EQ(WideBufferToAnsi(buf, 2), "ab");
    EXPECT_EQ(WideBufferToAnsi(buf, 0), "");
    std::vector<uint8_t> classes;
    GetMbcsByteClasses("ab\xE9", classes);
    EXPECT_EQ(classes, (std::vector<uint8_t>{0, 0, 0}));
}

TEST(CodePage, LocaleAndCodePageAreReported) {
    EXPECT_FALSE(SetDefaultLocale().empty());
    EXPECT_NE(GetActiveCodePage(), 0u);
}

}  // namespace
