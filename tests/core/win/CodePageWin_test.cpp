#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "core/CodePage.h"

namespace {

std::string SystemUpper(std::string text) {
    if (!text.empty()) CharUpperBuffA(text.data(), static_cast<DWORD>(text.size()));
    return text;
}

// The in-process path for plain ASCII must give what the system gives.
TEST(PlatformToUpperWin, AgreesWithTheSystemForEveryByte) {
    for (int b = 1; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(PlatformToUpper(one), SystemUpper(one)) << b;
        const std::string mixed = "ab" + one + "yz.exe";
        EXPECT_EQ(PlatformToUpper(mixed), SystemUpper(mixed)) << b;
    }
}

TEST(PlatformToUpperWin, Texts) {
    const struct {
        std::string text, upper;
    } cases[] = {
        {"", ""},
        {"c:\\program files\\app\\setup.exe", "C:\\PROGRAM FILES\\APP\\SETUP.EXE"},
        {"[{*?}]~`@^_", "[{*?}]~`@^_"},
        {"MiXeD 123", "MIXED 123"},
    };
    for (const auto& c : cases) EXPECT_EQ(PlatformToUpper(c.text), c.upper) << c.text;
    // A non-ASCII byte anywhere sends the whole text through the system.
    const std::string accented = std::string("caf\xE9") + "\\readme.txt";
    EXPECT_EQ(PlatformToUpper(accented), SystemUpper(accented));
}

}  // namespace
