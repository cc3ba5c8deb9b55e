/*
 * Tests the pure helpers behind installed-software detection: MSI GUID packing, reading and
 * range-limiting the uninstall usage record, the registry view used per pass, the MSI enumeration
 * loop, component path fixes, quote stripping, SQL edition names and WMI dates. UsageRecord builds
 * little-endian usage records of any length so the parser's length checks can be probed. SScript
 * stands in for an enumeration call by returning a scripted code per index and counting its calls.
 */
#include "detect/software/InstalledApps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/LittleEndian.h"
#include "core/Parameters.h"

namespace {

// The first group is reversed, then the second, then the third; each later byte pair has its two
// digits swapped, and braces and dashes are dropped. For example,
// 12345678-9ABC-DEF0-1234-56789ABCDEF0 gives 87654321, CBA9, 0FED, then 2143658... through 0F.
TEST(PackMsiGuid, ReversesGroupsAndSwapsPairs) {
    struct {
        const char* guid;
        const char* packed;
    } const kCases[] = {
        // Every group differs from its reverse, so a wrong order shows.
        {"{12345678-9ABC-DEF0-1234-56789ABCDEF0}", "87654321CBA90FED21436587A9CBED0F"},
        {"{90120000-0030-0000-0000-0000000FF1CE}", "00002109030000000000000000F01FEC"},
        // Letters keep their case.
        {"{abcdef01-2345-6789-abcd-ef0123456789}", "10fedcba54329876badcfe1032547698"},
    };
    for (const auto& c : kCases) EXPECT_EQ(PackMsiGuid(c.guid), c.packed) << c.guid;
}

// Each input fails one rule: it is empty, has no brace or only one, has trailing text, uses a
// wrong separator, has a non-hex digit, or is a plain name. Each must give an empty string.
TEST(PackMsiGuid, RefusesWhatIsNoBracedGuid) {
    for (const char* text : {"", "12345678-9ABC-DEF0-1234-56789ABCDEF0", "{12345678-9ABC-DEF0-1234-56789ABCDEF0",
                             "{12345678-9ABC-DEF0-1234-56789ABCDEF0}x", "{12345678:9ABC-DEF0-1234-56789ABCDEF0}",
                             "{1234567G-9ABC-DEF0-1234-56789ABCDEF0}", "MyApp"})
        EXPECT_EQ(PackMsiGuid(text), "") << text;
}

// The record is always built at 28 bytes first and then cut to length, so short records keep only
// their leading fields. The layout is the size at 0, the constant 1 at 4, the 64-bit byte count at
// 8, the 64-bit last use at 16 and the use count at 24. For example, length 16 keeps the size, the
// 1 and the byte count.
std::vector<uint8_t> UsageRecord(size_t length, uint32_t size, uint64_t bytes, uint64_t lastUsed, uint32_t times) {
    std::vector<uint8_t> data(length < 28 ? 28 : length, 0);
    StoreLe32(data.data(), size);
    StoreLe32(data.data() + 4, 1);
    StoreLe32(data.data() + 8, static_cast<uint32_t>(bytes));
    StoreLe32(data.data() + 12, static_cast<uint32_t>(bytes >> 32));
    StoreLe32(data.data() + 16, static_cast<uint32_t>(lastUsed));
    StoreLe32(data.data() + 20, static_cast<uint32_t>(lastUsed >> 32));
    StoreLe32(data.data() + 24, times);
    data.resize(length);
    return data;
}

// Here the length and the size field are both 552.
TEST(SlowInfoCache, ReadsFieldsOfAFullRecord) {
    const auto data = UsageRecord(552, 552, 0x123456789ull, 0x01D0000000000000ull, 7);
    SArpUsage usage;
    ASSERT_TRUE(ParseSlowInfoCache(data.data(), data.size(), usage));
    EXPECT_EQ(usage.sizeBytes, 0x123456789ull);
    EXPECT_EQ(usage.lastUsed, 0x01D0000000000000ull);
    EXPECT_EQ(usage.timesUsed, 7u);
}

// Anything shorter than 28 bytes, a size field other than 552, or null data is refused. A 28-byte
// record whose size field says 552 is still accepted. A use count of 0xFFFFFFFF is then read as
// zero uses.
TEST(SlowInfoCache, RefusesShortDataAndOtherSizes) {
    SArpUsage usage;
    // A value that only names the size: the later fields are not there.
    for (size_t length : {size_t{0}, size_t{4}, size_t{16}, size_t{27}}) {
        const auto data = UsageRecord(length, 552, 1, 1, 1);
        EXPECT_FALSE(ParseSlowInfoCache(data.data(), data.size(), usage)) << length;
    }
    const auto other = UsageRecord(552, 551, 1, 1, 1);
    EXPECT_FALSE(ParseSlowInfoCache(other.data(), other.size(), usage));
    EXPECT_FALSE(ParseSlowInfoCache(nullptr, 552, usage));
    const auto fields = UsageRecord(28, 552, 2048, 0, 0xFFFFFFFFu);
    ASSERT_TRUE(ParseSlowInfoCache(fields.data(), fields.size(), usage));
    EXPECT_EQ(ArpTimesUsed(usage.timesUsed), 0u);
}

// The value 116444736000000000 is 1970-01-01 counted in 100 ns ticks, giving 0 ms. Adding 10^9
// seconds (10^16 ticks) gives 10^12 ms. Zero, all ones and a set top bit give no date.
TEST(SlowInfoCache, FileTimesBecomeDatesOrNone) {
    EXPECT_EQ(FileTimeToDateMs(0), CParameters::kNoDate);
    EXPECT_EQ(FileTimeToDateMs(~0ull), CParameters::kNoDate);
    EXPECT_EQ(FileTimeToDateMs(0x8000000000000000ull), CParameters::kNoDate);
    EXPECT_EQ(FileTimeToDateMs(116444736000000000ull), 0);
    // 2001-09-09 01:46:40 UTC.
    EXPECT_EQ(FileTimeToDateMs(116444736000000000ull + 1000000000ull * 10000000ull), 1000000000000ll);
}

// Unknown markers and values the stored integers and dates cannot hold are
// left out (-1), not stored as they stand.
TEST(SlowInfoCache, UnknownAndOutOfRangeValuesAreLeftOut) {
    // Reading the table: 5 MiB becomes 5120 KB, and 1023 bytes rounds down to 0 KB, but 0 bytes is
    // left out. The largest kept size is 0x7FFFFFFF KB, and one KB more is out of range. Dates
    // before 1970 are left out, and so are counts of 0x80000000 or more. The marker 0xFFFFFFFF
    // means zero uses.
    constexpr uint64_t k1970 = 116444736000000000ull;
    constexpr uint64_t kTicksPerSecond = 10000000ull;
    const struct {
        uint64_t sizeBytes;
        uint64_t lastUsed;
        uint32_t timesUsed;
        int64_t sizeKb, lastUsedMs, timesStored;
    } cases[] = {
        {5 * 1024 * 1024, k1970 + 1000000000ull * kTicksPerSecond, 9, 5120, 1000000000000LL, 9},
        {0, 0, 0, -1, -1, 0},
        {~0ull, ~0ull, 0xFFFFFFFFu, -1, -1, 0},  // the record's unknown markers
        {1023, k1970, 0x7FFFFFFFu, 0, 0, 0x7FFFFFFF},
        {0x7FFFFFFFull * 1024 + 1023, 0x7FFFFFFFFFFFFFFFull, 0x80000000u, 0x7FFFFFFF, -1, -1},
        {0x80000000ull * 1024, k1970 - 1, 0xFFFFFFFEu, -1, -1, -1},
        // 2999-12-31 is kept, 3000-01-01 is past what every calendar formats.
        {2048, k1970 + 32503593600ull * kTicksPerSecond, 1, 2, 32503593600000LL, 1},
        {2048, k1970 + 32503680000ull * kTicksPerSecond, 1, 2, -1, 1},
    };
    for (const auto& c : cases) {
        SArpUsage usage;
        usage.sizeBytes = c.sizeBytes;
        usage.lastUsed = c.lastUsed;
        usage.timesUsed = c.timesUsed;
        const SArpUsageValues v = ArpUsageValues(usage);
        EXPECT_EQ(v.sizeKb, c.sizeKb) << std::hex << c.sizeBytes;
        EXPECT_EQ(v.lastUsedMs, c.lastUsedMs) << std::hex << c.lastUsed;
        EXPECT_EQ(v.timesUsed, c.timesStored) << std::hex << c.timesUsed;
    }
}

// A 64-bit program reads the 32-bit view and then the 64-bit view. A 32-bit program reads its
// default view and then the 64-bit view. Only the first pass reads updates.
TEST(RegViewOfPass, NoViewIsReadTwice) {
    // A 64-bit program's default view is the 64-bit one.
    EXPECT_EQ(RegViewOfPass(0, true), ERegView::k32);
    EXPECT_EQ(RegViewOfPass(1, true), ERegView::k64);
    EXPECT_EQ(RegViewOfPass(0, false), ERegView::kDefault);
    EXPECT_EQ(RegViewOfPass(1, false), ERegView::k64);
    EXPECT_TRUE(PassReadsUpdates(0));
    EXPECT_FALSE(PassReadsUpdates(1));
}

// Indices past answers return tail; its default of 259, no more items, ends the enumeration. calls
// lets tests check how often the enumeration was invoked.
struct SScript {
    std::vector<uint32_t> answers;  // then `tail` for ever
    uint32_t tail = 259;
    uint32_t calls = 0;
    uint32_t operator()(uint32_t i) {
        ++calls;
        return i < answers.size() ? answers[i] : tail;
    }
};

// The script runs 0, 1610, 0, 0 and then 259, giving items 0, 2 and 3 and one error at index 1.
// nextIndex is 4, the index where the end arrived.
TEST(MsiEnumeration, EndsAtNoMoreItemsAndSkipsSingleErrors) {
    SScript script{{0, 1610, 0, 0}};
    std::vector<uint32_t> items, errors;
    const auto r = RunMsiEnumeration(std::ref(script), [&](uint32_t i) { items.push_back(i); },
                                     [&](uint32_t i, uint32_t) { errors.push_back(i); }, SMsiEnumRules{});
    EXPECT_EQ(items, (std::vector<uint32_t>{0, 2, 3}));
    EXPECT_EQ(errors, (std::vector<uint32_t>{1}));
    EXPECT_EQ(r.nextIndex, 4u);
    EXPECT_FALSE(r.stoppedOnErrors);
}

// After two items the same error repeats. The loop makes kMaxConsecutiveErrors further calls,
// stops, and records that error as lastError.
TEST(MsiEnumeration, PersistentErrorStops) {
    for (uint32_t error : {1610u, 87u, 1605u}) {
        SScript script{{0, 0}, error};
        const auto r = RunMsiEnumeration(std::ref(script), nullptr, nullptr, SMsiEnumRules{});
        EXPECT_TRUE(r.stoppedOnErrors) << error;
        EXPECT_EQ(r.items, 2u);
        EXPECT_EQ(r.lastError, error);
        EXPECT_EQ(script.calls, 2 + SMsiEnumRules::kMaxConsecutiveErrors) << error;
    }
    // The clients of a component end at once on an invalid parameter.
    SScript clients{{0}, 87};
    // With stopOnInvalidParameter set, code 87 at index 1 ends the loop after two calls as a
    // normal end, not as a stop on errors.
    SMsiEnumRules rules;
    rules.stopOnInvalidParameter = true;
    const auto r = RunMsiEnumeration(std::ref(clients), nullptr, nullptr, rules);
    EXPECT_EQ(clients.calls, 2u);
    EXPECT_FALSE(r.stoppedOnErrors);
}

// Each round is one error fewer than the bound and then a success, so the error run never reaches
// the bound and all three items are counted.
TEST(MsiEnumeration, ErrorRunsShorterThanTheBoundDoNotStop) {
    SScript script;
    for (int round = 0; round < 3; ++round) {
        script.answers.insert(script.answers.end(), SMsiEnumRules::kMaxConsecutiveErrors - 1, 1610u);
        script.answers.push_back(0);
    }
    const auto r = RunMsiEnumeration(std::ref(script), nullptr, nullptr, SMsiEnumRules{});
    EXPECT_FALSE(r.stoppedOnErrors);
    EXPECT_EQ(r.items, 3u);
}

// "C?" followed by a backslash gets its colon back, while "C?" alone or "C?x" is left unchanged. A
// registry key path starts with one or two digits and a colon, so "123:x" and "1a:" are not key
// paths.
TEST(ComponentPaths, CachedPathsAndKeyPaths) {
    EXPECT_EQ(FixCachedComponentPath("C?\\Program Files\\App\\a.dll"), "C:\\Program Files\\App\\a.dll");
    EXPECT_EQ(FixCachedComponentPath("C:\\a.dll"), "C:\\a.dll");
    EXPECT_EQ(FixCachedComponentPath("C?"), "C?");
    EXPECT_EQ(FixCachedComponentPath("C?x"), "C?x");
    for (const char* key : {"02:\\Software\\App\\Key", "1:x", "12:"}) EXPECT_TRUE(IsRegistryKeyPath(key)) << key;
    for (const char* path : {"C:\\a.dll", "123:x", ":x", "", "7", "1a:"}) EXPECT_FALSE(IsRegistryKeyPath(path)) << path;
}

// Only one quote is removed from each end, so doubled quotes keep their inner pair, and a lone
// quote gives an empty string.
TEST(InstallDirQuotes, OneQuoteAtEachEndGoes) {
    EXPECT_EQ(StripInstallDirQuotes("\"C:\\App\\\""), "C:\\App\\");
    EXPECT_EQ(StripInstallDirQuotes("\"\"C:\\App\"\""), "\"C:\\App\"");
    EXPECT_EQ(StripInstallDirQuotes("C:\\App"), "C:\\App");
    EXPECT_EQ(StripInstallDirQuotes("\""), "");
}

// The type is appended only to an Express edition with a non-empty type. " x64" is appended on
// 64-bit machines, and an empty edition yields an empty string.
TEST(SqlEdition, ExpressTypeAndMachineWidth) {
    EXPECT_EQ(ComposeSqlEdition("Express Edition", "Express with Advanced Services", false),
              "Express Edition Express with Advanced Services");
    EXPECT_EQ(ComposeSqlEdition("Express Edition", "Advanced", true), "Express Edition Advanced x64");
    EXPECT_EQ(ComposeSqlEdition("Express Edition", "", false), "Express Edition");
    EXPECT_EQ(ComposeSqlEdition("Standard Edition", "Advanced", false), "Standard Edition");
    EXPECT_EQ(ComposeSqlEdition("Enterprise Edition", "", true), "Enterprise Edition x64");
    EXPECT_EQ(ComposeSqlEdition("", "Advanced", true), "");
}

// The first eight digits are read as a date, and anything after them is ignored. 1981-01-01 is
// accepted, while 1980-12-31 and 2100-01-01 are not, and neither are month 13, day 0, day 32,
// short forms or dashed forms.
TEST(WmiLastUse, DatesInRangeOnly) {
    EXPECT_EQ(ParseWmiLastUse("20240229000000.000000+000"), CParameters::ParseLocalDate("2024-02-29"));
    EXPECT_EQ(ParseWmiLastUse("19810101"), CParameters::ParseLocalDate("1981-01-01"));
    for (const char* text : {"20241301", "19801231", "21000101", "20240100", "20240132", "2024010", "2024-1-1",
                             ""})
        EXPECT_EQ(ParseWmiLastUse(text), CParameters::kNoDate) << text;
}

}  // namespace
