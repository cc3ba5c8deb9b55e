/*
 * Exercises the registry helpers against a scratch key under HKEY_LOCAL_MACHINE\Software. The
 * fixture creates that key in both the 64-bit and the 32-bit registry view before each test and
 * deletes it from both views afterwards. SetValue and SetString write raw values through the Win32
 * API with an explicit view flag, so each test controls exactly what the helpers under test read
 * back. The fixture stores "64" and "32" under the same value name in the two views, so a read
 * shows which view it reached. Tests that need two separate views skip themselves on a 32-bit
 * Windows.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include "core/win/LogCapture.h"
#include "core/win/Registry.h"

namespace {

// A 32-bit Windows has one registry view: the tests of two views need a 64-bit one.
bool OnWin64() {
#ifdef _WIN64
    // A 64-bit build can only be running on a 64-bit Windows.
    return true;
#else
    // A 32-bit build sees two views only under WOW64; if IsWow64Process itself fails the result is
    // false, so the two-view tests skip rather than fail.
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
#endif
}
// A macro rather than a function because GTEST_SKIP must return from the test body itself, not
// from a helper.
#define TM_NEEDS_TWO_VIEWS() \
    if (!OnWin64()) GTEST_SKIP() << "a 32-bit Windows has one registry view"

// kBase is relative to HKLM for the raw Win32 calls, while kKey is the full spelled-out path
// handed to the helpers under test.
const char kBase[] = "Software\\TallymondRegTest";
const std::string kKey = std::string("HKEY_LOCAL_MACHINE\\") + kBase;

// Creates or opens kBase, or kBase\sub when sub is non-empty, in the chosen view, then writes one
// value if name is given. A null name only makes the key, which the walk test uses to build empty
// subkeys. ASSERT_EQ in a void helper returns from the helper, not from the test.
void SetValue(REGSAM view, const std::string& sub, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY h = nullptr;
    const std::string path = std::string(kBase) + (sub.empty() ? "" : "\\" + sub);
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &h,
                              nullptr),
              ERROR_SUCCESS);
    if (name) {
        ASSERT_EQ(RegSetValueExA(h, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    }
    RegCloseKey(h);
}

void SetString(REGSAM view, const char* name, const std::string& text, DWORD type = REG_SZ) {
    // The size counts the terminating NUL, so "64" is written as 3 bytes.
    SetValue(view, "", name, type, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

// Removes the whole scratch tree from one view; when Software cannot be opened, or the tree is
// absent, nothing happens.
void DeleteTree(REGSAM view) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_ALL_ACCESS | view, &h) != ERROR_SUCCESS) return;
    RegDeleteTreeA(h, "TallymondRegTest");
    RegCloseKey(h);
}

class RegistryTest : public ::testing::Test {
protected:
    // Both views are cleared first so values left by an aborted earlier run cannot leak into this
    // test.
    void SetUp() override {
        DeleteTree(KEY_WOW64_64KEY);
        DeleteTree(KEY_WOW64_32KEY);
        // The same key in both views, told apart by their values.
        SetString(KEY_WOW64_64KEY, "View", "64");
        SetString(KEY_WOW64_32KEY, "View", "32");
    }
    void TearDown() override {
        DeleteTree(KEY_WOW64_64KEY);
        DeleteTree(KEY_WOW64_32KEY);
    }
};

TEST_F(RegistryTest, BothViewsHoldTheirOwnValues) {
    TM_NEEDS_TWO_VIEWS();
    // With true the helper reads the 64-bit view whatever the build, so it gets "64".
    EXPECT_EQ(WinRegGetValue(kKey, "View", nullptr, true), "64");
    // Seen from this 64-bit program the 32-bit view lies under Wow6432Node.
    EXPECT_EQ(WinRegGetValue("HKLM\\Software\\Wow6432Node\\TallymondRegTest", "View", nullptr, false), "32");
#ifdef _WIN64
    // With false the helper reads the program's own view.
    EXPECT_EQ(WinRegGetValue(kKey, "View", nullptr, false), "64");
#else
    EXPECT_EQ(WinRegGetValue(kKey, "View", nullptr, false), "32");  // a 32-bit program's own view
#endif
    // Asked for by name, the 32-bit view is the one a 32-bit program sees.
    uint32_t type = 0;
    // WinRegGetValue32 reads the 32-bit view and reports the value's type.
    EXPECT_EQ(WinRegGetValue32(kKey, "View", &type), "32");
    EXPECT_EQ(type, static_cast<uint32_t>(REG_SZ));
    EXPECT_EQ(WinRegGetValue32(kKey, "Missing", nullptr), "");
}

TEST_F(RegistryTest, ValuesByType) {
    // All bits set, which the helper returns as the unsigned decimal 4294967295, not -1.
    const DWORD all = 0xFFFFFFFFu;
    SetValue(KEY_WOW64_64KEY, "", "Dword", REG_DWORD, &all, sizeof all);
    SetString(KEY_WOW64_64KEY, "Expand", "%SystemRoot%\\x", REG_EXPAND_SZ);
    const uint8_t bin[] = {0x01, 0x00, 0x02, 0x00};
    SetValue(KEY_WOW64_64KEY, "", "Binary", REG_BINARY, bin, sizeof bin);
    // Stored little-endian, so it comes back as the bytes 02 00 00 00 01 00 00 00: a REG_QWORD is
    // returned raw, unlike a REG_DWORD.
    const uint64_t q = 0x0000000100000002ULL;
    SetValue(KEY_WOW64_64KEY, "", "Qword", REG_QWORD, &q, sizeof q);
    // sizeof multi is 9: both strings with their NULs plus the literal's own NUL, which ends the
    // list. All 9 bytes are expected back.
    const char multi[] = "one\0two\0";
    SetValue(KEY_WOW64_64KEY, "", "Multi", REG_MULTI_SZ, multi, sizeof multi);
    SetString(KEY_WOW64_64KEY, "Accent", "caf\xE9");

    uint32_t type = 0;
    EXPECT_EQ(WinRegGetValue(kKey, "Dword", &type, true), "4294967295");
    EXPECT_EQ(type, static_cast<uint32_t>(REG_DWORD));
    EXPECT_EQ(WinRegGetValue(kKey, "Expand", &type, true), "%SystemRoot%\\x");
    EXPECT_EQ(type, static_cast<uint32_t>(REG_EXPAND_SZ));
    EXPECT_EQ(WinRegGetValue(kKey, "Binary", &type, true), std::string("\x01\x00\x02\x00", 4));
    EXPECT_EQ(type, static_cast<uint32_t>(REG_BINARY));
    EXPECT_EQ(WinRegGetValue(kKey, "Qword", nullptr, true), std::string("\x02\0\0\0\x01\0\0\0", 8));
    EXPECT_EQ(WinRegGetValue(kKey, "Multi", &type, true), std::string(multi, sizeof multi));
    EXPECT_EQ(type, static_cast<uint32_t>(REG_MULTI_SZ));
    // The accented byte round-trips unchanged only under code page 1252, so the check runs only
    // there.
    if (GetACP() == 1252) {
        EXPECT_EQ(WinRegGetValue(kKey, "Accent", nullptr, true), "caf\xE9");
    }
    // 77 is a sentinel: a missing value returns empty text and leaves *type untouched.
    type = 77;
    EXPECT_EQ(WinRegGetValue(kKey, "Missing", &type, true), "");
    EXPECT_EQ(type, 77u);
}

TEST_F(RegistryTest, OpenKeyMissingNullAndShortNames) {
    TM_NEEDS_TWO_VIEWS();
    CLogCapture log;
    // Only text logged after this mark is checked.
    const size_t mark = log.Text().size();
    wxRegKey key;
    EXPECT_FALSE(WinRegOpenKey(nullptr, kKey, false));
    EXPECT_FALSE(WinRegOpenKey(&key, kKey + "\\NoSuchKey", false));
    EXPECT_FALSE(WinRegOpenKey(&key, kKey + "\\NoSuchKey", true));
    // Failing to open a missing key, in either view, logs nothing.
    EXPECT_EQ(log.Text().substr(mark), "");  // missing keys are no news
    // The short HKLM prefix is accepted in place of HKEY_LOCAL_MACHINE.
    ASSERT_TRUE(WinRegOpenKey(&key, std::string("HKLM\\") + kBase, true));
    EXPECT_EQ(WinRegGetKeyValue(key, "View", nullptr, true), "64");
    // The same key object switches views as asked.
    ASSERT_TRUE(WinRegOpenKey(&key, "HKLM\\Software\\Wow6432Node\\TallymondRegTest", false));
    EXPECT_EQ(WinRegGetKeyValue(key, "View", nullptr, false), "32");
}

// Sets m_Stop on the second visit, so the final count of 2 shows the walk checks m_Stop after each
// callback.
void StopAtSecond(wxRegKey&, const std::string&, const std::string&, SRegWalkContext& ctx) {
    if (++ctx.m_Count == 2) ctx.m_Stop = 1;
}

std::string g_Visited;
// Appends "sub/subSub=Tag;" to g_Visited, recording the order of visits and which key the handle
// is open on; a key without a Tag adds empty text.
void Record(wxRegKey& key, const std::string& sub, const std::string& subSub, SRegWalkContext& ctx) {
    g_Visited += sub + "/" + subSub + "=" + WinRegGetKeyValue(key, "Tag", nullptr, true) + ";";
    ++ctx.m_Count;
}

TEST_F(RegistryTest, WalksOneOrTwoLevelsAndStops) {
    TM_NEEDS_TWO_VIEWS();
    for (const char* sub : {"A", "B", "C"}) SetValue(KEY_WOW64_64KEY, sub, nullptr, 0, nullptr, 0);
    const char tag[] = "leaf";
    SetValue(KEY_WOW64_64KEY, "A\\X", "Tag", REG_SZ, tag, sizeof tag);
    SetValue(KEY_WOW64_64KEY, "A\\Y", nullptr, 0, nullptr, 0);
    SetValue(KEY_WOW64_64KEY, "C\\Z", nullptr, 0, nullptr, 0);
    // Only in the 32-bit view: not seen by a walk of the 64-bit view.
    SetValue(KEY_WOW64_32KEY, "D", nullptr, 0, nullptr, 0);

    // Depth 1 counts A, B and C. Depth 2 also counts 3, but from the leaves A\X, A\Y and C\Z: B
    // has no children and adds nothing, and D, in the 32-bit view only, is never seen.
    EXPECT_EQ(WinRegWalkKeys(kKey, 1, CountKeysCallback, SRegWalkContext{}, true).m_Count, 3);
    EXPECT_EQ(WinRegWalkKeys(kKey, 2, CountKeysCallback, SRegWalkContext{}, true).m_Count, 3);
    g_Visited.clear();
    WinRegWalkKeys(kKey, 2, Record, SRegWalkContext{}, true);
    EXPECT_EQ(g_Visited, "A/X=leaf;A/Y=;C/Z=;");

    SRegWalkContext stopped = WinRegWalkKeys(kKey, 1, StopAtSecond, SRegWalkContext{}, true);
    EXPECT_EQ(stopped.m_Count, 2);
    EXPECT_EQ(stopped.m_Stop, 1);

    SRegWalkContext ctx;
    ctx.m_Count = 5;
    // A missing root key calls nothing and returns the given context unchanged, so the starting
    // count of 5 comes back.
    EXPECT_EQ(WinRegWalkKeys(kKey + "\\Missing", 1, CountKeysCallback, ctx, true).m_Count, 5);
}

}  // namespace
