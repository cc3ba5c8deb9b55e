#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/CodePage.h"

namespace {

std::string SystemUpper(std::string text) {
    if (!text.empty()) CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// Every single-byte character folds as the system folds it, alone and in a
// text, through the table the fold keeps.
TEST(FoldCaseWin, AgreesWithTheSystemForEveryByte) {
    for (int b = 1; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(FoldCase(one), SystemUpper(one)) << b;
        const std::string mixed = "ab" + one + "yz.exe";
        EXPECT_EQ(FoldCase(mixed), SystemUpper(mixed)) << b;
    }
}

TEST(FoldCaseWin, Texts) {
    const struct {
        std::string text, upper;
    } cases[] = {
        {"", ""},
        {"c:\\program files\\app\\setup.exe", "C:\\PROGRAM FILES\\APP\\SETUP.EXE"},
        {"[{*?}]~`@^_", "[{*?}]~`@^_"},
        {"MiXeD 123", "MIXED 123"},
    };
    for (const auto& c : cases) EXPECT_EQ(FoldCase(c.text), c.upper) << c.text;
    const std::string accented = std::string("caf\xE9") + "\\readme.txt";
    EXPECT_EQ(FoldCase(accented), SystemUpper(accented));
}

// Code page 1252 has no double-byte character to fold.
TEST(FoldCaseWin, NoPairIsOneCharacterInASingleByteCodePage) {
    ASSERT_EQ(GetACP(), 1252u);
    uint8_t upper[2] = {};
    EXPECT_FALSE(PlatformUpperDoubleByte(0x83, 0x6C, upper));
    EXPECT_FALSE(PlatformUpperDoubleByte('a', 'b', upper));
}

}  // namespace
