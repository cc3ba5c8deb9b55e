/*
 * Checks the bytes CHwRoot writes for each record and the reading, counting, instance numbering
 * and replacing built on them. Values go in through typed Add calls with an index or null. The raw
 * bytes are then fetched with GetRun and compared, and values are read back through GetValue or
 * GetValueText. Each test builds its own store over the fixture's small definitions, so no record
 * carries over between tests. The last tests run many growing runs side by side and check the use
 * counts stores place on shared definitions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HwFixture.h"
#include "core/HwBaseDefinition.h"
#include "core/HwIndex.h"
#include "core/Parameters.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kCPU = 0x1000, kCPUName = 0x1001, kCPUSpeed = 0x1002, kCoreSpeed = 0x1004, kFeatures = 0x1005;
constexpr int32_t kSysName = 0x1011, kSysBus = 0x1012, kSysDate = 0x1013, kSysFloat = 0x1014, kSysHex = 0x1015;
constexpr int32_t kSysStamp = 0x1016, kSysGap = 0x1017;

// Copies the raw bytes the store holds for one id; an id with nothing stored gives an empty
// vector.
Bytes RunOf(const CHwRoot& store, int32_t id) {
    CHwRoot::SRun run;
    if (!store.GetRun(id, &run)) return {};
    return Bytes(run.data, run.data + run.length);
}

// Levels count from 1: Index({1, 2}) has depth 2 with level 1 set to 1 and level 2 set to 2.
CHwIndex Index(std::initializer_list<int32_t> numbers) {
    CHwIndex index(static_cast<int32_t>(numbers.size()));
    int32_t level = 1;
    for (int32_t n : numbers) index.SetAt(level++, n);
    return index;
}

class HwRootTest : public ::testing::Test {
protected:
    tmtest::HwModel m_Model{tmtest::kSmallDefinitions};
    void SetUp() override { ASSERT_TRUE(m_Model.loaded); }
};

// Header byte: bits 0-3 value code, 4-5 inline instance, 6-7 index width.
TEST_F(HwRootTest, IntegerRecordsUseConstantCodesAndMinimalBytes) {
    struct Case {
        int64_t value;
        Bytes bytes;
    };
    // 0 to 3, 255, 65535, 0xFFFFFFFF and -1 use codes 8 to 15 with no payload. Every other value
    // uses codes 0 to 7, followed by code+1 little-endian bytes. So 256 is 0x01 then 00 01,
    // 0x1234567890 needs five bytes (code 4), and -2 takes all eight (code 7).
    const Case cases[] = {
        {0, {0x08}},
        {1, {0x09}},
        {2, {0x0A}},
        {3, {0x0B}},
        {255, {0x0C}},
        {65535, {0x0D}},
        {0xFFFFFFFFLL, {0x0E}},
        {-1, {0x0F}},
        {4, {0x00, 0x04}},
        {256, {0x01, 0x00, 0x01}},
        {0x123456, {0x02, 0x56, 0x34, 0x12}},
        {0x7FFFFFFF, {0x03, 0xFF, 0xFF, 0xFF, 0x7F}},
        {0x1234567890LL, {0x04, 0x90, 0x78, 0x56, 0x34, 0x12}},
        {0x100000000LL, {0x04, 0x00, 0x00, 0x00, 0x00, 0x01}},
        {-2, {0x07, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        CHwRoot store(m_Model.defs);
        // The hex item has depth 0 and takes a null index, so its run is just header and payload.
        store.AddInt(kSysHex, nullptr, c.value);
        EXPECT_EQ(RunOf(store, kSysHex), c.bytes) << c.value;
        CParameters p;
        ASSERT_TRUE(store.GetValue(kSysHex, nullptr, p));
        EXPECT_EQ(p.GetType(), CParameters::kHex);
        EXPECT_EQ(p.GetInt64(), c.value);
    }
}

TEST_F(HwRootTest, IndexWidths) {
    struct Case {
        int32_t id;
        CHwIndex index;
        Bytes bytes;
    };
    // Instances 0 to 3 go inline in bits 4-5 (3 gives 0x38). Larger numbers set bits 6-7 to a
    // width: 0x40 one byte, 0x80 two bytes, 0xC0 four bytes, so 70000 takes four. Depth-2 indexes
    // are always written out, each level at one shared width, so (0,256) gives 0x88 and two 2-byte
    // levels.
    const Case cases[] = {
        {kCPUSpeed, Index({0}), {0x08}},
        {kCPUSpeed, Index({3}), {0x38}},
        {kCPUSpeed, Index({4}), {0x48, 0x04}},
        {kCPUSpeed, Index({255}), {0x48, 0xFF}},
        {kCPUSpeed, Index({300}), {0x88, 0x2C, 0x01}},
        {kCPUSpeed, Index({70000}), {0xC8, 0x70, 0x11, 0x01, 0x00}},
        {kCoreSpeed, Index({0, 0}), {0x48, 0x00, 0x00}},
        {kCoreSpeed, Index({1, 2}), {0x48, 0x01, 0x02}},
        {kCoreSpeed, Index({0, 256}), {0x88, 0x00, 0x00, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        CHwRoot store(m_Model.defs);
        store.AddInt(c.id, &c.index, 0);
        EXPECT_EQ(RunOf(store, c.id), c.bytes) << c.index.GetAt(1);
        CParameters p;
        EXPECT_TRUE(store.GetValue(c.id, &c.index, p));
    }
}

TEST_F(HwRootTest, StringDateAndFloatRecords) {
    CHwRoot store(m_Model.defs);
    store.AddString(kSysName, nullptr, "ab");
    // Header 0x00 means a one-byte length, here 2, followed by the text and a terminating zero.
    EXPECT_EQ(RunOf(store, kSysName), (Bytes{0x00, 0x02, 'a', 'b', 0x00}));
    store.AddDate(kSysDate, nullptr, 1000000000000LL + 999);  // 10^9 s; ms are cut
    // 1000000000999 ms is cut to 10^9 s, which is 0x3B9ACA00, written after the header as eight
    // little-endian bytes.
    EXPECT_EQ(RunOf(store, kSysDate), (Bytes{0x00, 0x00, 0xCA, 0x9A, 0x3B, 0x00, 0x00, 0x00, 0x00}));
    store.AddFloat(kSysFloat, nullptr, 1.5);
    // 1.5 is written after the header as an IEEE-754 double in little-endian order, ending F8 3F.
    EXPECT_EQ(RunOf(store, kSysFloat), (Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF8, 0x3F}));

    CHwRoot longText(m_Model.defs);
    longText.AddString(kSysName, nullptr, std::string(300, 'x'));
    Bytes run = RunOf(longText, kSysName);
    // 300 bytes need a two-byte length, so the header becomes 0x01 and the length 0x2C 0x01 is 300
    // little-endian; the total is header, length, text and terminator.
    ASSERT_EQ(run.size(), 1u + 2 + 300 + 1);
    EXPECT_EQ(run[0], 0x01);
    EXPECT_EQ(run[1], 0x2C);
    EXPECT_EQ(run[2], 0x01);
    EXPECT_EQ(run.back(), 0x00);
}

TEST_F(HwRootTest, DatesOutOfRangeAreStoredAsNoDate) {
    // Negative times and times of 0x7FFFFFFF seconds or more are expected to become this filler,
    // for both date and datetime items. It reads back as kNoDate with empty text, while one second
    // below that bound is kept.
    const Bytes filler = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    for (int64_t ms : {-1LL, -86400000LL, 0x7FFFFFFFLL * 1000}) {
        CHwRoot store(m_Model.defs);
        store.AddDate(kSysDate, nullptr, ms);
        store.AddDate(kSysStamp, nullptr, ms);
        EXPECT_EQ(RunOf(store, kSysDate), filler) << ms;
        CParameters p;
        ASSERT_TRUE(store.GetValue(kSysDate, nullptr, p));
        EXPECT_EQ(p.GetType(), CParameters::kDate);
        EXPECT_EQ(p.GetDate(), CParameters::kNoDate);
        EXPECT_EQ(store.GetValueText(kSysDate, nullptr), "");
        EXPECT_EQ(store.GetValueText(kSysStamp, nullptr), "");
    }
    CHwRoot store(m_Model.defs);
    store.AddDate(kSysDate, nullptr, (0x7FFFFFFFLL - 1) * 1000);
    EXPECT_NE(RunOf(store, kSysDate), filler);
}

// The limit is 4000 bytes. With 3999 'a' the two-byte é would end at 4001, so it is dropped whole;
// 3998 plus a three-byte euro sign is dropped, while 3997 plus it ends exactly at 4000 and stays.
// A run of 0xE9 bytes is not taken as UTF-8 and is cut at 4000.
TEST_F(HwRootTest, LongTextsAreCutToTheLimit) {
    CHwRoot store(m_Model.defs);
    store.AddString(kSysName, nullptr, std::string(5000, 'a'));
    EXPECT_EQ(store.GetValueText(kSysName, nullptr), std::string(4000, 'a'));
    // A UTF-8 sequence across the limit is left out whole.
    CHwRoot utf8(m_Model.defs);
    std::string text = std::string(3999, 'a') + "\xC3\xA9" + "tail";
    utf8.AddString(kSysName, nullptr, text);
    EXPECT_EQ(utf8.GetValueText(kSysName, nullptr), std::string(3999, 'a'));
    EXPECT_EQ(CHwRoot::CutText(std::string(3998, 'a') + "\xE2\x82\xAC" + "x", 4000), std::string(3998, 'a'));
    EXPECT_EQ(CHwRoot::CutText(std::string(3997, 'a') + "\xE2\x82\xAC" + "x", 4000),
              std::string(3997, 'a') + "\xE2\x82\xAC");
    // Single-byte text with high bytes is cut at the limit.
    EXPECT_EQ(CHwRoot::CutText(std::string(4001, '\xE9'), 4000).size(), 4000u);
}

TEST_F(HwRootTest, NewInstancesFollowTheHighestNumber) {
    CHwRoot store(m_Model.defs);
    for (int32_t n : {0, 1, 5}) {
        CHwIndex index = CHwIndex::Single(n);
        store.AddString(kCPUName, &index, "cpu" + std::to_string(n));
    }
    // With a null index the record goes one past the highest instance, here 6 after 0, 1 and 5.
    store.AddString(kCPUName, nullptr, "next");
    CHwIndex six = CHwIndex::Single(6);
    EXPECT_EQ(store.GetValueText(kCPUName, &six), "next");
    std::unique_ptr<CHwIndex> next = store.NewInstance(kCPU, nullptr);
    ASSERT_TRUE(next);
    // NewInstance also follows the highest number, now 6, so it returns 7.
    EXPECT_EQ(next->GetAt(1), 7);
    // Core numbers count under their processor.
    CHwIndex cpu1 = CHwIndex::Single(1);
    std::unique_ptr<CHwIndex> core = store.NewInstance(0x1003, &cpu1);
    ASSERT_TRUE(core);
    // CPU 1 has no core yet, so the new core is (1,0).
    EXPECT_EQ(core->GetAt(1), 1);
    EXPECT_EQ(core->GetAt(2), 0);
    store.AddInt(kCoreSpeed, core.get(), 100);
    // A depth-1 index on a depth-2 item adds the next core under that CPU, here (1,1), since (1,0)
    // already holds 100.
    store.AddInt(kCoreSpeed, &cpu1, 200);
    CHwIndex c11 = Index({1, 1});
    EXPECT_EQ(store.GetValueText(kCoreSpeed, &c11), "200");
    EXPECT_EQ(store.NewInstance(0x1003, nullptr), nullptr);  // wrong depth
    EXPECT_EQ(store.NewInstance(0x7777, nullptr), nullptr);  // unknown id
}

TEST_F(HwRootTest, MaxIndexAndCounts) {
    CHwRoot store(m_Model.defs);
    const CHwBaseDefinition* core = m_Model.defs.FindDefinition(kCoreSpeed);
    CHwIndex cpu0 = CHwIndex::Single(0), cpu1 = CHwIndex::Single(1);
    // With no records the max index is -1.
    EXPECT_EQ(store.GetMaxIndex(*core, &cpu0), -1);
    for (auto index : {Index({1, 0}), Index({1, 3}), Index({1, 2})}) store.AddInt(kCoreSpeed, &index, 1);
    EXPECT_EQ(store.GetMaxIndex(*core, &cpu1), 3);
    // Records exist only under CPU 1, yet for CPU 0 the expected answer is 0, not -1.
    EXPECT_EQ(store.GetMaxIndex(*core, &cpu0), 0);  // records only under another parent
    // With a null parent the answer is the highest level-1 number, CPU 1.
    EXPECT_EQ(store.GetMaxIndex(*core, nullptr), 1);
    EXPECT_EQ(store.GetInstanceCount(kCoreSpeed), 3);
    EXPECT_EQ(store.GetInstanceCount(0x7777), 0);
}

TEST_F(HwRootTest, FirstRecordOfAnIndexWins) {
    CHwRoot store(m_Model.defs);
    // An empty store uses no bytes.
    EXPECT_EQ(store.GetMemoryUsage(), 0);
    CHwIndex two = CHwIndex::Single(2);
    store.AddInt(kCPUSpeed, &two, 10);
    store.AddInt(kCPUSpeed, &two, 20);
    EXPECT_EQ(store.GetValueText(kCPUSpeed, &two), "10");
    // Both records are kept, so the count is 2, but reading index 2 returns the first.
    EXPECT_EQ(store.GetInstanceCount(kCPUSpeed), 2);
    // Each record is one header byte with instance 2 inline and code 0, plus one value byte, which
    // makes 2 + 2 = 4.
    EXPECT_EQ(store.GetMemoryUsage(), 4);
    CParameters p;
    CHwIndex three = CHwIndex::Single(3);
    EXPECT_FALSE(store.GetValue(kCPUSpeed, &three, p));
    // An empty wanted index takes the first record.
    EXPECT_TRUE(store.GetValue(kCPUSpeed, nullptr, p));
    EXPECT_EQ(p.GetInt64(), 10);
}

// Each refused add must leave the store untouched, which the zero memory usage proves.
TEST_F(HwRootTest, RefusedAdds) {
    CHwRoot store(m_Model.defs);
    CHwIndex deep = Index({0, 0, 0});
    store.AddInt(0x7777, nullptr, 1);        // unknown id
    store.AddInt(kCPUSpeed, &deep, 1);        // index too deep
    store.AddString(kCPUSpeed, nullptr, "x");  // a text is no integer record
    store.AddInt(kSysName, nullptr, 5);        // nor an integer a text record
    store.AddEnum(kSysName, nullptr, 1);       // not an enumeration
    EXPECT_EQ(store.GetMemoryUsage(), 0);
    EXPECT_FALSE(store.HasData(kCPUSpeed));
    EXPECT_FALSE(store.HasData(kSysName));
    EXPECT_FALSE(store.AddFromString(0x7777, nullptr, "1"));
    EXPECT_FALSE(store.SetString(0x7777, nullptr, "x"));
    EXPECT_FALSE(store.SetString(kCPU, nullptr, "x"));        // not a data item
    EXPECT_FALSE(store.SetString(kSysHex, nullptr, "x"));     // not a string
    // The CPU name has depth 1, so a null index is refused.
    EXPECT_FALSE(store.SetString(kCPUName, nullptr, "x"));    // depth 1
    EXPECT_EQ(store.GetValueText(0x7777, nullptr), "");
}

TEST_F(HwRootTest, EnumerationsAndBitmapsReadWithTheirTexts) {
    CHwRoot store(m_Model.defs);
    store.AddEnum(kSysBus, nullptr, 2);
    EXPECT_EQ(store.GetValueText(kSysBus, nullptr), "USB");
    store.AddEnum(kSysGap, nullptr, 0x10);
    EXPECT_EQ(store.GetValueText(kSysGap, nullptr), "sixteen");
    CHwRoot other(m_Model.defs);
    // 3 has no list entry: the value is kept but its text is empty.
    other.AddEnum(kSysGap, nullptr, 3);  // no entry: no text
    CParameters p;
    ASSERT_TRUE(other.GetValue(kSysGap, nullptr, p));
    EXPECT_EQ(p.GetEnum(), 3);
    EXPECT_EQ(p.ToString(), "");
    CHwIndex cpu0 = CHwIndex::Single(0);
    // Bits 0, 31 and 32 have texts and are joined by commas in bit order. Bit 40 has no entry and
    // is left out of the text but kept in the stored bitmap.
    store.AddBitmap(kFeatures, &cpu0, (1LL << 31) | (1LL << 32) | 1 | (1LL << 40));
    EXPECT_EQ(store.GetValueText(kFeatures, &cpu0), "fpu,b31,b32");
    CParameters bits;
    ASSERT_TRUE(store.GetValue(kFeatures, &cpu0, bits));
    EXPECT_EQ(bits.GetType(), CParameters::kBitmap);
    EXPECT_EQ(bits.GetBitmap(), (1LL << 31) | (1LL << 32) | 1 | (1LL << 40));
}

TEST_F(HwRootTest, AddFromStringConvertsByType) {
    CHwRoot store(m_Model.defs);
    // "31" is read as decimal and shown as eight hex digits, giving $0000001F.
    EXPECT_TRUE(store.AddFromString(kSysHex, nullptr, "31"));
    EXPECT_EQ(store.GetValueText(kSysHex, nullptr), "$0000001F");
    EXPECT_TRUE(store.AddFromString(kSysFloat, nullptr, "2.25"));
    EXPECT_EQ(store.GetValueText(kSysFloat, nullptr), "2.250000");
    EXPECT_TRUE(store.AddFromString(kSysStamp, nullptr, "20120229131415"));
    EXPECT_EQ(store.GetValueText(kSysStamp, nullptr), "2012-02-29 13:14:15");
    // An unreadable date is still accepted and reads back as empty text.
    EXPECT_TRUE(store.AddFromString(kSysDate, nullptr, "not a date"));
    EXPECT_EQ(store.GetValueText(kSysDate, nullptr), "");
    EXPECT_TRUE(store.AddFromString(kSysBus, nullptr, "1"));
    EXPECT_EQ(store.GetValueText(kSysBus, nullptr), "PCI");
    CHwIndex cpu0 = CHwIndex::Single(0);
    // "3" sets bits 0 and 1, so the text lists fpu and vme.
    EXPECT_TRUE(store.AddFromString(kFeatures, &cpu0, "3"));
    EXPECT_EQ(store.GetValueText(kFeatures, &cpu0), "fpu,vme");
}

TEST_F(HwRootTest, SetStringReplacesTheStoredText) {
    CHwRoot store(m_Model.defs);
    store.AddString(kSysName, nullptr, "short");
    CHwIndex zero = CHwIndex::Single(0);
    store.AddString(kCPUName, &zero, "neighbour");
    store.AddInt(kSysHex, nullptr, 77);
    // The replacement grows the text in place of the old record, so the count stays 1, and
    // shrinking works the same way. Neighbouring runs keep their values; 77 is $0000004D.
    EXPECT_TRUE(store.SetString(kSysName, nullptr, "a much longer replacement text"));
    EXPECT_EQ(store.GetValueText(kSysName, nullptr), "a much longer replacement text");
    EXPECT_EQ(store.GetInstanceCount(kSysName), 1);
    EXPECT_TRUE(store.SetString(kSysName, nullptr, "s"));
    EXPECT_EQ(store.GetValueText(kSysName, nullptr), "s");
    EXPECT_EQ(store.GetValueText(kCPUName, &zero), "neighbour");
    EXPECT_EQ(store.GetValueText(kSysHex, nullptr), "$0000004D");
    // A text not stored before is simply added.
    CHwRoot fresh(m_Model.defs);
    EXPECT_TRUE(fresh.SetString(kSysName, nullptr, "new"));
    EXPECT_EQ(fresh.GetValueText(kSysName, nullptr), "new");
}

// Many runs growing in turn make the store move runs inside blocks and grow blocks.
TEST(HwRootStressTest, InterleavedRunsKeepTheirValues) {
    // One repeating group holds 40 items that alternate int and string. Every instance writes all
    // 40 items in turn, so the runs grow interleaved.
    std::string text = "4,1000,0,\"hwGroup\",\"Group\",1\n";
    const int32_t kDefs = 40;
    for (int32_t d = 0; d < kDefs; ++d) {
        char line[96];
        // Ids run upward from 0x1001 in hex, as the definitions text uses them; odd d are strings,
        // even d integers.
        snprintf(line, sizeof line, "5,%X,1000,\"hwItem%d\",\"Item\",0,\"%s\"\n", 0x1001 + d, d,
                 d % 2 ? "string" : "int");
        text += line;
    }
    tmtest::HwModel model(text);
    ASSERT_TRUE(model.loaded);
    CHwRoot store(model.defs);
    const int32_t kInstances = 300;
    for (int32_t n = 0; n < kInstances; ++n) {
        CHwIndex index = CHwIndex::Single(n);
        for (int32_t d = 0; d < kDefs; ++d) {
            int32_t id = 0x1001 + d;
            if (d % 2)
                store.AddString(id, &index, std::string(static_cast<size_t>((n * 7 + d) % 50), char('a' + d % 26)));
            else
                store.AddInt(id, &index, static_cast<int64_t>(n) * 1000003 * (d + 1));
        }
    }
    for (int32_t n = 0; n < kInstances; ++n) {
        CHwIndex index = CHwIndex::Single(n);
        for (int32_t d = 0; d < kDefs; ++d) {
            int32_t id = 0x1001 + d;
            CParameters p;
            ASSERT_TRUE(store.GetValue(id, &index, p)) << n << " " << d;
            if (d % 2)
                ASSERT_EQ(p.GetText(), std::string(static_cast<size_t>((n * 7 + d) % 50), char('a' + d % 26)));
            else
                ASSERT_EQ(p.GetInt64(), static_cast<int64_t>(n) * 1000003 * (d + 1));
        }
    }
    for (int32_t d = 0; d < kDefs; ++d) EXPECT_EQ(store.GetInstanceCount(0x1001 + d), kInstances);
}

// Two stores mark the same definitions: each marking adds one to the use count, and VHasData on a
// definition follows those counts.
TEST_F(HwRootTest, MarkingCountsStoresThatHoldData) {
    const CHwBaseDefinition* speed = m_Model.defs.FindDefinition(kCPUSpeed);
    const CHwBaseDefinition* cpu = m_Model.defs.FindDefinition(kCPU);
    const CHwBaseDefinition* name = m_Model.defs.FindDefinition(kSysName);
    {
        CHwRoot a(m_Model.defs), b(m_Model.defs);
        CHwIndex zero = CHwIndex::Single(0);
        a.AddInt(kCPUSpeed, &zero, 5);
        b.AddInt(kCPUSpeed, &zero, 6);
        a.MarkDefinitionsInUse(true);
        b.MarkDefinitionsInUse(true);
        EXPECT_EQ(speed->GetUseCount(), 2);
        EXPECT_TRUE(cpu->VHasData(nullptr));
        EXPECT_FALSE(name->VHasData(nullptr));
        // Data added after marking does not upset the counts when unmarking.
        a.AddString(kSysName, nullptr, "late");
        a.MarkDefinitionsInUse(false);
        EXPECT_EQ(speed->GetUseCount(), 1);
        EXPECT_EQ(name->GetUseCount(), 0);
    }
    // Leaving the scope destroys both stores, after which the remaining marking from b is gone as
    // well.
    EXPECT_EQ(speed->GetUseCount(), 0);
    EXPECT_FALSE(cpu->VHasData(nullptr));
}

}  // namespace
