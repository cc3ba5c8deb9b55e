#include <gtest/gtest.h>

#include <wx/filename.h>

#include "core/OSUtils.h"

namespace {

TEST(RoundHalfAwayFromZero, BothSigns) {
    const struct {
        double in, out;
    } cases[] = {{0.0, 0.0},  {2.5, 3.0},   {2.4999, 2.0}, {2.0, 2.0},   {0.5, 1.0}, {-2.5, -3.0},
                 {-2.4, -2.0}, {-2.6, -3.0}, {-2.0, -2.0}, {-0.4, -0.0}, {-0.5, -1.0}};
    for (const auto& c : cases) EXPECT_EQ(RoundHalfAwayFromZero(c.in), c.out) << c.in;
}

TEST(FormatVersionNumber, Modes) {
    EXPECT_EQ(FormatVersionNumber(5, 7, 0), "5.07");
    EXPECT_EQ(FormatVersionNumber(5, 7, 1), "5.7");
    EXPECT_EQ(FormatVersionNumber(5, 7, 2), "5");
    EXPECT_EQ(FormatVersionNumber(0, 0, 1), "");
    EXPECT_EQ(FormatVersionNumber(0, 3, 0), "0.03");
    EXPECT_EQ(FormatVersionNumber(4294967295u, 123, 0), "4294967295.123");
}

TEST(OSReverseIPAddress, IPv4AndIPv6) {
    EXPECT_EQ(OSReverseIPAddress("10.1.2.3"), "3.2.1.10.in-addr.arpa");
    EXPECT_EQ(OSReverseIPAddress("::1"),
              "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.ip6.arpa");
    EXPECT_EQ(OSReverseIPAddress("2001:db8::567:89ab"),
              "b.a.9.8.7.6.5.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa");
    EXPECT_EQ(OSReverseIPAddress("2001:db8::zz"), "");
}

TEST(ParseIPv6Address, Forms) {
    uint8_t b[16];
    ASSERT_TRUE(ParseIPv6Address("::ffff:192.168.1.2", b));
    EXPECT_EQ(b[10], 0xFF);
    EXPECT_EQ(b[11], 0xFF);
    EXPECT_EQ(b[12], 192);
    EXPECT_EQ(b[15], 2);
    ASSERT_TRUE(ParseIPv6Address("1:2:3:4:5:6:7:8", b));
    EXPECT_EQ(b[1], 1);
    EXPECT_EQ(b[15], 8);
    ASSERT_TRUE(ParseIPv6Address("::", b));
    for (const char* bad : {"1:2:3:4:5:6:7", "1::2::3", "1:2:3:4:5:6:7:8:9", "12345::", "::1.2.3", "fe80::1%4",
                            "1:2:3:4:5:6:7::8"})
        EXPECT_FALSE(ParseIPv6Address(bad, b)) << bad;
}

TEST(SplitOutputLines, DropsEmptyLines) {
    EXPECT_EQ(SplitOutputLines("abc\r\ndef\n\n\rghi"), (std::vector<std::string>{"abc", "def", "ghi"}));
    EXPECT_TRUE(SplitOutputLines("").empty());
    EXPECT_TRUE(SplitOutputLines("\r\n\r\n").empty());
}

int g_Interrupts = 0;
int32_t g_LastCode = 0;
void OnInterrupt(int32_t code) {
    ++g_Interrupts;
    g_LastCode = code;
}

TEST(ConsoleHandler, CallsBackForEndingEventsAndNeverClaimsThem) {
    OSInstallConsoleHandler(OnInterrupt);
    g_Interrupts = 0;
    for (uint32_t ev : {0u, 1u, 2u, 6u}) EXPECT_FALSE(OSHandleConsoleEvent(ev));
    EXPECT_EQ(g_Interrupts, 4);
    EXPECT_EQ(g_LastCode, 2);
    for (uint32_t ev : {3u, 4u, 5u}) EXPECT_FALSE(OSHandleConsoleEvent(ev));
    EXPECT_EQ(g_Interrupts, 4);
    OSInstallConsoleHandler(nullptr);
    EXPECT_FALSE(OSHandleConsoleEvent(0));
}

TEST(OSGetExePath, NamesThisProgram) {
    std::string path;
    EXPECT_EQ(OSGetExePath(path), 0);
    EXPECT_NE(path.find("tm_core_tests"), std::string::npos) << path;
}

bool g_UsbExcluded = false;
bool TestExcluded(int32_t test) { return test == 51 && g_UsbExcluded; }

TEST(IsLocalUsbDiskScanEnabled, FollowsTheInstalledQuery) {
    g_pfnIsHardwareTestExcluded = nullptr;
    EXPECT_TRUE(IsLocalUsbDiskScanEnabled());
    g_pfnIsHardwareTestExcluded = TestExcluded;
    g_UsbExcluded = true;
    EXPECT_FALSE(IsLocalUsbDiskScanEnabled());
    g_UsbExcluded = false;
    EXPECT_TRUE(IsLocalUsbDiskScanEnabled());
    g_pfnIsHardwareTestExcluded = nullptr;
}

}  // namespace

namespace {

TEST(NormalizeFileName, UnknownUserKeepsItsTilde) {
    const int unix = wxPATH_UNIX;
    const int tilde = wxPATH_NORM_TILDE, dots = wxPATH_NORM_DOTS;
    EXPECT_EQ(NormalizeFileName("~tm-no-such-user/a/../b.txt", tilde | dots, "", unix), "~tm-no-such-user/b.txt");
    EXPECT_EQ(NormalizeFileName("dir/./sub/../f.txt", dots, "", unix), "dir/f.txt");
}

}  // namespace
