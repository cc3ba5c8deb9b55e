/*
 * These tests cover the OS value helpers: registry DWORD text parsing, time zone choice and
 * storage, version text cutting, the NT desktop flag, platform names, environment splitting,
 * virtual machine type instances, and finding the directory of an associated command. Time zones
 * go through CFakeTimeZone into ChooseTimeZone and then StoreTimeZone on a CHwRoot, so each test
 * checks both which source was chosen and what reached the store. Command directories use the
 * SAssociationServices callbacks in kFake, which stand for a small fixed file system with one
 * expandable variable.
 */
#include "detect/os/OsValues.h"

#include <gtest/gtest.h>

#include <map>

#include "core/VMTypes.h"
#include "detect/os/OsIds.h"
#include "OsStoreFixture.h"

namespace {

// Returns whatever the test put in its fields; ReadRegistry counts its calls and reports m_HasKey
// as success, so a test can tell whether the registry was consulted.
class CFakeTimeZone : public ITimeZoneSource {
public:
    STimeZoneApi QueryApi() override { return m_Api; }
    bool ReadRegistry(STimeZoneRegistry& out) override {
        ++m_RegistryReads;
        out = m_Registry;
        return m_HasKey;
    }
    std::string GetTZVariable() override { return m_TZ; }

    STimeZoneApi m_Api;
    STimeZoneRegistry m_Registry;
    bool m_HasKey = false;
    std::string m_TZ;
    int m_RegistryReads = 0;
};

// Each DWORD above INT32_MAX is read as its signed 32-bit value: 4294967236 is 2^32 - 60, giving
// -60, and 2147483648 is 2^31, giving INT32_MIN. Text past 32 bits, empty text, a lone minus,
// trailing letters and a leading blank all give nullopt.
TEST(RegistryDword, ReadsTheSignedValueADwordHolds) {
    struct Case {
        const char* text;
        std::optional<int32_t> value;
    } cases[] = {
        {"300", 300},                 // New York
        {"4294967236", -60},          // Berlin: -60 stored as a DWORD
        {"4294966726", -570},         // Adelaide
        {"0", 0},
        {"-330", -330},               // a string value written signed
        {"2147483648", INT32_MIN},
        {"4294967296", std::nullopt},  // beyond 32 bits
        {"", std::nullopt},
        {"-", std::nullopt},
        {"60x", std::nullopt},
        {" 60", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseRegistryDword(c.text), c.value) << c.text;
}

// The stored bias adds the bias of the active period: -60 + -60 = -120 and 300 + -60 = 240 in
// daylight time, -60 + 0 = -60 and -570 + 0 = -570 in standard time.
TEST_F(OsStoreTest, TimeZoneFromTheApiEastAndWestOfUtc) {
    struct Case {
        int32_t bias, standardBias, daylightBias;
        bool daylight;
        const char* name;
        int32_t stored;
    } cases[] = {
        {-60, 0, -60, true, "W. Europe Daylight Time", -120},
        {-60, 0, -60, false, "W. Europe Standard Time", -60},
        {300, 0, -60, true, "Eastern Daylight Time", 240},
        {-570, 0, -60, false, "Cen. Australia Standard Time", -570},
    };
    for (const Case& c : cases) {
        CHwRoot store;
        CFakeTimeZone tz;
        tz.m_Api = {true, c.daylight, c.bias, c.standardBias, c.daylightBias, "", ""};
        (c.daylight ? tz.m_Api.daylightName : tz.m_Api.standardName) = c.name;
        StoreTimeZone(store, ChooseTimeZone(tz));
        EXPECT_EQ(store.GetValueText(osid::kTimeZone, nullptr), c.name);
        EXPECT_EQ(store.GetValueText(osid::kTimeZoneBias, nullptr), std::to_string(c.stored)) << c.name;
        EXPECT_EQ(store.GetValueText(osid::kDaylightSavings, nullptr), c.daylight ? "Yes" : "No");
        // An API answer with a name leaves the registry unread.
        EXPECT_EQ(tz.m_RegistryReads, 0);
    }
}

// With the API failing, the registry biases are used; 4294967236 parsed as -60 keeps the eastern
// sign. Equal active and standard biases mean standard time, so the standard name is stored.
TEST_F(OsStoreTest, TimeZoneFromTheRegistryKeepsTheSignOfAnEasternBias) {
    CFakeTimeZone tz;
    tz.m_Api.ok = false;
    tz.m_HasKey = true;
    tz.m_Registry.activeTimeBias = ParseRegistryDword("4294967236");
    tz.m_Registry.bias = ParseRegistryDword("4294967236");
    tz.m_Registry.standardName = "W. Europe Standard Time";
    tz.m_Registry.daylightName = "W. Europe Daylight Time";
    StoreTimeZone(m_Store, ChooseTimeZone(tz));
    EXPECT_EQ(Text(osid::kTimeZoneBias), "-60");
    EXPECT_EQ(Text(osid::kDaylightSavings), "No");
    EXPECT_EQ(Text(osid::kTimeZone), "W. Europe Standard Time");
}

TEST_F(OsStoreTest, RegistryBiasesThatDifferMeanDaylightTime) {
    CFakeTimeZone tz;
    // The empty API names send ChooseTimeZone to the registry; the active bias 240 differs from
    // the bias 300, so daylight time, its name and the active bias are stored.
    tz.m_Api.ok = true;  // succeeds, yet with empty names
    tz.m_HasKey = true;
    tz.m_Registry.activeTimeBias = 240;
    tz.m_Registry.bias = 300;
    tz.m_Registry.standardName = "Eastern Standard Time";
    tz.m_Registry.daylightName = "Eastern Daylight Time";
    StoreTimeZone(m_Store, ChooseTimeZone(tz));
    EXPECT_EQ(Text(osid::kTimeZone), "Eastern Daylight Time");
    EXPECT_EQ(Text(osid::kTimeZoneBias), "240");
    EXPECT_EQ(Text(osid::kDaylightSavings), "Yes");
}

// With no name from any source, bias 0 plus standard bias 0 is still stored, but no time zone name
// value exists.
TEST_F(OsStoreTest, EmptyNamesEverywhereStoreTheBiasButNoName) {
    CFakeTimeZone tz;
    tz.m_Api = {true, false, 0, 0, -60, "", ""};
    StoreTimeZone(m_Store, ChooseTimeZone(tz));
    EXPECT_FALSE(Has(osid::kTimeZone));
    EXPECT_EQ(Text(osid::kTimeZoneBias), "0");
    EXPECT_EQ(Text(osid::kDaylightSavings), "No");
}

// With neither API answer nor registry key, the TZ variable becomes the name as it stands, and no
// bias or daylight value is stored.
TEST_F(OsStoreTest, FailingApiWithoutKeyTakesTZAndStoresNoBias) {
    CFakeTimeZone tz;
    tz.m_TZ = "CET-1CEST";
    StoreTimeZone(m_Store, ChooseTimeZone(tz));
    EXPECT_EQ(Text(osid::kTimeZone), "CET-1CEST");
    EXPECT_FALSE(Has(osid::kTimeZoneBias));
    EXPECT_FALSE(Has(osid::kDaylightSavings));
}

// Text without a dot stays whole; "7.0" gives "7" and ".5" gives empty text.
TEST(VersionText, IsCutBeforeItsSecondDot) {
    const std::map<std::string, std::string> cases = {
        {"6.00.2900.5512", "6.00"}, {"1.2.3.4", "1.2"}, {"7.0", "7"}, {"10", "10"}, {"", ""},
        {"6.1.7601.17514 (win7sp1_rtm.101119-1850)", "6.1"}, {".5", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(CutVersionText(in), out) << in;
}

TEST(NtDesktop, OnlyWindows2000To2008ReadScreenSaverAndShell) {
    // Of the names 0 to 29, only 10 through 15 give flag 4; every other gives 0.
    for (int32_t name = 0; name < 30; ++name) EXPECT_EQ(NtDesktopFlag(name), name >= 10 && name <= 15 ? 4 : 0) << name;
}

TEST(Platform, NamesThe64BitKinds) {
    EXPECT_EQ(PlatformName(0), "");
    EXPECT_EQ(PlatformName(1), "IA64");
    EXPECT_EQ(PlatformName(2), "AMD64");
    EXPECT_EQ(PlatformName(3), "ALPHA64");
    EXPECT_EQ(PlatformName(4), "");
}

// The null at index 4 ends the list, and EnvironmentEntry also returns null for any index outside
// 0 to 4.
const char* const kEnvironment[] = {"=C:=C:\\work", "PATH=C:\\bin;D:\\x=y", "EMPTY=", "NOEQUALS", nullptr};
const char* EnvironmentEntry(int32_t n) { return n >= 0 && n < 5 ? kEnvironment[n] : nullptr; }

// The split is at the first equals sign, so "=C:=C:\\work" gives an empty name, and later equals
// signs stay in the value, as in the PATH entry.
TEST_F(OsStoreTest, EnvironmentEntriesSplitAtTheirFirstEquals) {
    StoreEnvironment(m_Store, EnvironmentEntry);
    EXPECT_EQ(Text(osid::kEnvironmentName, 0), "");
    EXPECT_EQ(Text(osid::kEnvironmentValue, 0), "C:=C:\\work");
    EXPECT_EQ(Text(osid::kEnvironmentName, 1), "PATH");
    EXPECT_EQ(Text(osid::kEnvironmentValue, 1), "C:\\bin;D:\\x=y");
    EXPECT_EQ(Text(osid::kEnvironmentName, 2), "EMPTY");
    EXPECT_EQ(Text(osid::kEnvironmentValue, 2), "");
    EXPECT_EQ(Text(osid::kEnvironmentName, 3), "NOEQUALS");
    EXPECT_FALSE(Has(osid::kEnvironmentName, 4));
}

// Bits are set as 9 and then 1, yet the instances follow bit order, with no instance beyond the
// two set bits.
TEST_F(OsStoreTest, VirtualMachineTypesOneInstancePerBitInOrder) {
    CVMTypes types;
    types.SetBit(9);
    types.SetBit(1);
    StoreVirtualMachineTypes(m_Store, types);
    EXPECT_EQ(Text(osid::kVirtualMachineType, 0), "VMware");
    EXPECT_EQ(Text(osid::kVirtualMachineType, 1), "Hyper-V");
    EXPECT_FALSE(Has(osid::kVirtualMachineType, 2));
}

// A made-up file system: the listed directories exist, %APP% expands.
std::string FakeExpand(const std::string& text) {
    // Each pass searches from the start again; this ends because the replacement text holds no
    // %APP%.
    std::string out = text;
    const std::string var = "%APP%";
    for (size_t at; (at = out.find(var)) != std::string::npos;) out.replace(at, var.size(), "C:\\Apps");
    return out;
}
// Only exact matches count, so a path with a trailing backslash is not a directory.
bool FakeIsDirectory(const std::string& path) {
    static const char* const kDirs[] = {"C:\\Program Files\\Edit", "C:\\Apps\\Tool", "C:\\Tools", "C:",
                                        "\\\\server\\share\\bin", "rel\\dir"};
    for (const char* dir : kDirs)
        if (path == dir) return true;
    return false;
}
// The "~L" mark shows which results went through the long-path step.
std::string FakeLongPath(const std::string& path) { return path + "~L"; }
const SAssociationServices kFake{FakeExpand, FakeIsDirectory, FakeLongPath};

// A quoted path is taken up to its closing quote, or to the end when none follows. An unquoted
// path is cut at the first blank, so "C:\\Program Files\\Edit\\edit.exe" becomes "C:\\Program",
// whose directory "C:" exists. A bare file name, a missing directory or empty text give "".
TEST(AssociatedDirectories, CommandDirectoryCases) {
    const std::map<std::string, std::string> cases = {
        {"\"C:\\Program Files\\Edit\\edit.exe\" \"%1\"", "C:\\Program Files\\Edit"},
        {"\"C:\\Program Files\\Edit\\edit.exe", "C:\\Program Files\\Edit"},  // no closing quote
        {"C:\\Tools\\t.exe /open %1", "C:\\Tools"},
        {"%APP%\\Tool\\run.exe -x", "C:\\Apps\\Tool"},
        {"C:\\Program Files\\Edit\\edit.exe", "C:"},  // unquoted: cut at the blank
        {"C:\\Missing\\m.exe", ""},
        {"notepad.exe %1", ""},
        {"", ""},
        {"C:\\x.exe", "C:"},
    };
    for (const auto& [command, dir] : cases) EXPECT_EQ(GetCommandDirectory(command, kFake), dir) << command;
}

// Seven commands give three entries: "C:\\Tools" is added once though two commands name it; "C:"
// and "rel\\dir" exist but are left out; the missing directory is dropped; each kept entry carries
// the long-path mark.
TEST(AssociatedDirectories, AddsAbsoluteExistingDirectoriesOnce) {
    std::vector<std::string> dirs;
    for (const char* command : {"\"C:\\Program Files\\Edit\\edit.exe\" \"%1\"", "C:\\Tools\\t.exe %1",
                                "C:\\Tools\\other.exe", "C:\\x.exe", "rel\\dir\\a.exe", "\\\\server\\share\\bin\\s.exe",
                                "C:\\Missing\\m.exe"})
        AddAssociatedDirectory(command, dirs, kFake);
    const std::vector<std::string> expected = {"C:\\Program Files\\Edit~L", "C:\\Tools~L", "\\\\server\\share\\bin~L"};
    EXPECT_EQ(dirs, expected);
}

}  // namespace
