/*
 * Tests the platform helpers in core/OSUtils: rounding, version text, reverse-DNS names and
 * nslookup parsing, IPv6 parsing, output-line splitting, the console-event callback, the
 * executable path, the USB-scan switch, file-name normalization and the probe for a new temporary
 * file. Several helpers read global function pointers. Each test that replaces one restores it, so
 * later tests see the default. The ProbeNewFile fixture installs a scripted create function and
 * delete-list hooks. These append to g_ProbeEvents, so a test can check the exact order of tries
 * and list calls.
 */
#include <gtest/gtest.h>

#include <wx/filename.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/OSUtils.h"
#include "core/TempFileList.h"
#include "support/TestSupport.h"

namespace {

// Halves go away from zero in both directions (2.5 to 3, -2.5 to -3). -0.4 yields -0.0, which
// compares equal to 0.0.
TEST(RoundHalfAwayFromZero, BothSigns) {
    const struct {
        double in, out;
    } cases[] = {{0.0, 0.0},  {2.5, 3.0},   {2.4999, 2.0}, {2.0, 2.0},   {0.5, 1.0}, {-2.5, -3.0},
                 {-2.4, -2.0}, {-2.6, -3.0}, {-2.0, -2.0}, {-0.4, -0.0}, {-0.5, -1.0}};
    for (const auto& c : cases) EXPECT_EQ(RoundHalfAwayFromZero(c.in), c.out) << c.in;
}

// The third argument picks the form: 0 writes the minor part as two digits (7 gives "5.07"), 1
// writes it bare, and 2 keeps only the major number. 0,0 in form 1 gives empty text, and the
// largest 32-bit major is printed in full.
TEST(FormatVersionNumber, Modes) {
    EXPECT_EQ(FormatVersionNumber(5, 7, 0), "5.07");
    EXPECT_EQ(FormatVersionNumber(5, 7, 1), "5.7");
    EXPECT_EQ(FormatVersionNumber(5, 7, 2), "5");
    EXPECT_EQ(FormatVersionNumber(0, 0, 1), "");
    EXPECT_EQ(FormatVersionNumber(0, 3, 0), "0.03");
    EXPECT_EQ(FormatVersionNumber(4294967295u, 123, 0), "4294967295.123");
}

// IPv4 octets are reversed under in-addr.arpa. IPv6 is expanded to 32 nibbles and reversed under
// ip6.arpa. An address that fails to parse gives empty text.
TEST(OSReverseIPAddress, IPv4AndIPv6) {
    EXPECT_EQ(OSReverseIPAddress("10.1.2.3"), "3.2.1.10.in-addr.arpa");
    EXPECT_EQ(OSReverseIPAddress("::1"),
              "1.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.ip6.arpa");
    EXPECT_EQ(OSReverseIPAddress("2001:db8::567:89ab"),
              "b.a.9.8.7.6.5.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.0.8.b.d.0.1.0.0.2.ip6.arpa");
    EXPECT_EQ(OSReverseIPAddress("2001:db8::zz"), "");
}

// Only lines that start with the exact query name count. Each name is lower-cased and loses its
// trailing dot. The last line shows that the dots in the query are matched literally.
TEST(ParseNslookupPtrNames, NamesAfterTheQueryName) {
    const std::vector<std::string> lines = {
        "Server:  dns.example.net",
        "Address:  192.0.2.53",
        "3.2.1.10.in-addr.arpa\tname = Host-A.Example.com.",
        "3.2.1.10.in-addr.arpa   name = second.example.com",
        "3x2x1x10.in-addr.arpa name = dots-are-not-wildcards.example",
    };
    EXPECT_EQ(ParseNslookupPtrNames(lines, "3.2.1.10.in-addr.arpa"),
              (std::vector<std::string>{"host-a.example.com", "second.example.com"}));
    EXPECT_TRUE(ParseNslookupPtrNames(lines, "9.9.9.9.in-addr.arpa").empty());
}

// Bytes are in network order: the embedded IPv4 form puts 0xFF at bytes 10 and 11 and the octets
// at 12 to 15. Group 1 of eight lands in b[1].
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

// CR and LF each end a line and empty lines are dropped, so input made only of line ends gives no
// lines.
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

// Events 0, 1, 2 and 6 reach the callback, and 3, 4 and 5 do not. Every event returns false. With
// nullptr installed, an event calls nothing.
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

// With no query installed the scan is on; with one installed, the result follows its answer for
// test 51.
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

// The tilde of a user who does not exist is kept, while "a/.." still cancels. wxPATH_UNIX fixes
// the separator style whatever the host is.
TEST(NormalizeFileName, UnknownUserKeepsItsTilde) {
    const int unix = wxPATH_UNIX;
    const int tilde = wxPATH_NORM_TILDE, dots = wxPATH_NORM_DOTS;
    EXPECT_EQ(NormalizeFileName("~tm-no-such-user/a/../b.txt", tilde | dots, "", unix), "~tm-no-such-user/b.txt");
    EXPECT_EQ(NormalizeFileName("dir/./sub/../f.txt", dots, "", unix), "dir/f.txt");
}

}  // namespace

namespace {

// What the probe of a folder did: each call of the system's function, each
// delete-list call with whether the file was there.
std::vector<std::string> g_ProbeEvents;
int g_NamesTaken = 0;
ENewFileResult g_Answer = ENewFileResult::kMade;

// Records "try" on every call and answers kNameTaken until g_NamesTaken runs out. It then returns
// g_Answer. Only for kMade does it write an empty file, so the hooks see the file exist.
ENewFileResult AnswerAsTold(const std::wstring& path) {
    g_ProbeEvents.push_back("try");
    if (g_NamesTaken > 0) {
        --g_NamesTaken;
        return ENewFileResult::kNameTaken;
    }
    if (g_Answer != ENewFileResult::kMade) return g_Answer;
    std::string narrow;
    OSWideToPath(path, narrow);
    tmtest::WriteFileText(narrow, "");
    return ENewFileResult::kMade;
}

// The hooks log whether the file exists at each delete-list call. TearDown restores the real
// create function from m_Real and resets the counters.
class ProbeNewFile : public ::testing::Test {
protected:
    void SetUp() override {
        g_ProbeEvents.clear();
        g_pfnCreateNewFile = AnswerAsTold;
        g_pfnAddTempFile = [](const std::string& path) {
            g_ProbeEvents.push_back(std::string(std::filesystem::exists(path) ? "add present " : "add gone ") +
                                    std::filesystem::path(path).filename().string());
        };
        g_pfnRemoveTempFile = [](const std::string& path, bool deleteFile) {
            g_ProbeEvents.push_back(std::string(deleteFile ? "remove " : "forget ") +
                                    (std::filesystem::exists(path) ? "present" : "gone"));
        };
    }
    void TearDown() override {
        g_pfnCreateNewFile = m_Real;
        g_pfnAddTempFile = nullptr;
        g_pfnRemoveTempFile = nullptr;
        g_NamesTaken = 0;
        g_Answer = ENewFileResult::kMade;
    }
    // Initialised at construction, before SetUp replaces the pointer, so it holds the system's own
    // function.
    CreateNewFileFn m_Real = g_pfnCreateNewFile;
    tmtest::TempDir m_Dir;
};

// Names taken are passed over; the file made is on the delete list while it
// is there and leaves nothing behind.
TEST_F(ProbeNewFile, NamesTakenArePassedOverAndTheFileGoes) {
    g_NamesTaken = 3;
    const std::string made = OSProbeNewFile(m_Dir.Path().string(), "scd");
    ASSERT_FALSE(made.empty());
    const std::string name = std::filesystem::path(made).filename().string();
    EXPECT_EQ(std::filesystem::path(made).parent_path(), m_Dir.Path());
    EXPECT_EQ(name.size(), 11u) << name;  // "scd", four hex digits, ".tmp"
    EXPECT_EQ(name.rfind("scd", 0), 0u) << name;
    // The file is listed while present, and it is already deleted when the remove call, told to
    // delete, arrives.
    EXPECT_EQ(g_ProbeEvents,
              (std::vector<std::string>{"try", "try", "try", "try", "add present " + name, "remove gone"}));
    EXPECT_TRUE(std::filesystem::is_empty(m_Dir.Path()));
}

// A refusal is the folder's answer; every name taken is one too, once all
// were tried.
TEST_F(ProbeNewFile, ARefusalOrNoFreeNameMakesNothing) {
    g_Answer = ENewFileResult::kRefused;
    EXPECT_EQ(OSProbeNewFile(m_Dir.Path().string(), "sct"), "");
    EXPECT_EQ(g_ProbeEvents, std::vector<std::string>{"try"});
    g_ProbeEvents.clear();
    // Four hex digits allow 0x10000 names. With all of them taken, exactly that many tries are
    // made and nothing is returned.
    g_NamesTaken = 0x10000;
    EXPECT_EQ(OSProbeNewFile(m_Dir.Path().string(), "sct"), "");
    EXPECT_EQ(g_ProbeEvents.size(), 0x10000u);
    EXPECT_EQ(OSProbeNewFile("", "sct"), "");
    EXPECT_TRUE(std::filesystem::is_empty(m_Dir.Path()));
}

// The system's own function: a new name is made, one taken is reported so.
TEST_F(ProbeNewFile, TheSystemsCallTellsANameTakenFromANewOne) {
    // A second create on the same path, or one on an existing folder, reports kNameTaken. A path
    // under a missing folder reports kRefused.
    const std::wstring path = (m_Dir.Path() / "new.tmp").wstring();
    EXPECT_EQ(m_Real(path), ENewFileResult::kMade);
    EXPECT_TRUE(std::filesystem::exists(m_Dir.Path() / "new.tmp"));
    EXPECT_EQ(m_Real(path), ENewFileResult::kNameTaken);
    std::filesystem::create_directories(m_Dir.Path() / "folder.tmp");
    EXPECT_EQ(m_Real((m_Dir.Path() / "folder.tmp").wstring()), ENewFileResult::kNameTaken);
    EXPECT_EQ(m_Real((m_Dir.Path() / "missing" / "x.tmp").wstring()), ENewFileResult::kRefused);
}

}  // namespace
