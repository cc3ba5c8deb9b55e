// The SMBIOS decoder over made-up tables: fields, sentinels, arithmetic,
// strings, and tables that lie about their own sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/HwRoot.h"
#include "core/Parameters.h"
#include "detect/firmware/SmbiosTable.h"
#include "detect/firmware/SmbiosFixture.h"

namespace {

class SmbiosTableTest : public ::testing::Test {
protected:
    void SetUp() override { LoadDefinitionsOnce(); }
    // Decodes b's table from a buffer of exactly its size.
    void Decode(const CSmbiosBuilder& b, const std::vector<uint8_t>& dmi) {
        // The table bytes are kept in the member so they outlive this call, since CSmbiosTable is
        // handed only raw pointers to them and to dmi.
        m_Table = b.Table();
        CSmbiosTable(dmi.data(), m_Table.data()).DecodeInto(m_Store);
    }
    // Uses b.Dmi() with its default arguments as the entry bytes.
    void Decode(const CSmbiosBuilder& b) { Decode(b, b.Dmi()); }
    // Reads one stored value as text; instance 0 is the default.
    std::string V(int32_t id, int32_t instance = 0) const { return ValueAt(m_Store, id, instance); }

    std::vector<uint8_t> m_Table;
    CHwRoot m_Store;
};

// Same as the fixture's Decode, but into a store the caller owns, so loops can start each case
// with a fresh store; both vectors live until DecodeInto returns.
void DecodeTable(CHwRoot& store, const CSmbiosBuilder& b) {
    std::vector<uint8_t> table = b.Table(), dmi = b.Dmi();
    CSmbiosTable(dmi.data(), table.data()).DecodeInto(store);
}

std::vector<uint8_t> Bytes(size_t n, uint8_t fill = 0) { return std::vector<uint8_t>(n, fill); }

// A type 4 body of 44 bytes (3.x layout) with the given family bytes.
std::vector<uint8_t> ProcessorBody(uint8_t family, uint16_t family2) {
    // The body leaves out the 4-byte header, so structure offset N is body index N - 4; a 44-byte
    // structure needs 40 body bytes.
    std::vector<uint8_t> body = Bytes(44 - 4);
    body[1] = 3;        // offset 5: central processor
    body[2] = family;   // offset 6
    body[35 - 4] = 4;   // cores
    body[36 - 4] = 0;   // enabled cores: 0 means unknown
    body[37 - 4] = 8;   // threads
    // family2 takes the two bytes at structure offsets 40 and 41.
    memcpy(&body[40 - 4], U16(family2).data(), 2);
    return body;
}

// A family byte other than 0xFE is stored as it is (0xB3); with 0xFE the stored int is family2
// instead (0x0107 or 0x0118); each case must give exactly one instance, never both.
TEST_F(SmbiosTableTest, ProcessorStoresOneFamily) {
    struct SCase {
        uint8_t family;
        uint16_t family2;
    } cases[] = {{0xB3, 0x0107}, {0xFE, 0x0107}, {0xFE, 0x0118}};
    for (const SCase& c : cases) {
        CHwRoot store;
        CSmbiosBuilder b;
        b.Add(4, 0x10, ProcessorBody(c.family, c.family2));
        DecodeTable(store, b);
        // The family byte is printed in hex on failure to name the failing case.
        EXPECT_EQ(store.GetInstanceCount(0x1485), 1) << std::hex << int(c.family);
        CParameters p;
        const CHwIndex index = CHwIndex::Single(0);
        ASSERT_TRUE(store.GetValue(0x1485, &index, p));
        // 0xFE selects family2; any other byte is the value.
        EXPECT_EQ(p.GetInt(), c.family == 0xFE ? c.family2 : c.family);
    }
}

// ProcessorBody gives 4 cores, 0 enabled cores and 8 threads; the 0 must come out as empty text,
// not as "0".
TEST_F(SmbiosTableTest, CoreCountsUseZeroAsAbsent) {
    CSmbiosBuilder b;
    b.Add(4, 0x10, ProcessorBody(0xB3, 0));
    Decode(b);
    EXPECT_EQ(V(0x1929), "4");
    EXPECT_EQ(V(0x192A), "");
    EXPECT_EQ(V(0x192B), "8");
}

TEST_F(SmbiosTableTest, FieldsPastTheFormattedAreaAreNotRead) {
    // A type 1 of 2.0 length (8 bytes): UUID at 8, wake-up at 24 do not exist.
    // The next structure's bytes must not be taken for them.
    CSmbiosBuilder b;
    // Four string indices make a type 1 of length 8 (strings 1 to 4). The type 3 that follows
    // would sit where a longer type 1 keeps its later fields.
    b.Add(1, 0x1, {1, 2, 3, 4}, {"Maker", "Model", "1.0", "SER"});
    b.Add(3, 0x2, Cat({{1, 3, 2, 3, 4, 3, 3, 3, 3}, U32(0)}), {"M", "V", "S", "TAG"});
    Decode(b);
    EXPECT_EQ(V(0x146B), "Maker");
    EXPECT_EQ(V(0x146E), "SER");
    // 0x146F is the UUID value, as the byte order test below shows; here it stays empty.
    EXPECT_EQ(V(0x146F), "");
    // No entry at all at 0x1918, not even an empty one.
    EXPECT_EQ(m_Store.HasData(0x1918), false);
}

TEST_F(SmbiosTableTest, UuidCutByTheStructureEndIsNotRead) {
    // Length 20: the 16 UUID bytes at 8 would end at 24.
    CSmbiosBuilder b;
    // 4 index bytes plus 12 bytes of 0xAB give 16 body bytes and a length of 20, four short of the
    // 24 the UUID needs.
    b.Add(1, 0x1, Cat({{1, 2, 3, 4}, Bytes(12, 0xAB)}), {"A", "B", "C", "D"});
    Decode(b);
    EXPECT_EQ(V(0x146F), "");
}

TEST_F(SmbiosTableTest, UuidKeepsTableByteOrder) {
    std::vector<uint8_t> uuid = {0x33, 0x22, 0x11, 0x00, 0x55, 0x44, 0x77, 0x66,
                                 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
    struct SCase {
        std::vector<uint8_t> bytes;
        std::string expected;
    } cases[] = {{uuid, "33221100554477668899AABBCCDDEEFF"},
                 {Bytes(16, 0), ""},
                 {Bytes(16, 0xFF), "FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"}};
    for (const SCase& c : cases) {
        CHwRoot store;
        CSmbiosBuilder b;
        // Four zero string indices, the 16 UUID bytes at offset 8, then 3 more bytes to offset 27.
        // Expected: bytes printed as hex in table order with no field swapped, all zero gives
        // empty, all FFh is printed as it is.
        b.Add(1, 0x1, Cat({{0, 0, 0, 0}, c.bytes, {6, 0, 0}}));
        DecodeTable(store, b);
        EXPECT_EQ(ValueAt(store, 0x146F), c.expected);
    }
}

TEST_F(SmbiosTableTest, MemoryDeviceSize) {
    struct SCase {
        uint16_t size;
        uint32_t extended;
        std::string expected;
    } cases[] = {{1024, 0, "1024"}, {0x7FFF, 65536, "65536"}, {0xFFFF, 0, "0"}, {0x8000 | 2048, 0, "2"}};
    for (const SCase& c : cases) {
        CHwRoot store;
        std::vector<uint8_t> body = Bytes(34 - 4);
        memcpy(&body[12 - 4], U16(c.size).data(), 2);
        memcpy(&body[28 - 4], U32(c.extended).data(), 4);
        CSmbiosBuilder b;
        b.Add(17, 0x40, body);
        DecodeTable(store, b);
        EXPECT_EQ(ValueAt(store, 0x14F3), c.expected) << c.size;
        // One type 17 gives exactly one instance.
        EXPECT_EQ(store.GetInstanceCount(0x14F3), 1);
    }
}

TEST_F(SmbiosTableTest, PowerOfTwoNeverShiftsPastThirtyOneBits) {
    // Type 6: installed size codes 7Dh-7Fh and a huge exponent give 0.
    struct SCase {
        uint8_t code;
        std::string size, doubleBank;
    } cases[] = {{0x05, "32", "0"}, {0x85, "32", "1"}, {0x7F, "0", "0"}, {0x1F, "2147483648", "0"},
                 {0x20, "0", "0"}};
    for (const SCase& c : cases) {
        CHwRoot store;
        CSmbiosBuilder b;
        // Socket string 1 at offset 4, the code at offset 9 and 0x7E at offset 10.
        b.Add(6, 0x20, {1, 0xFF, 0, 4, 0, c.code, 0x7E, 0}, {"DIMM"});
        DecodeTable(store, b);
        EXPECT_EQ(ValueAt(store, 0x14A3), c.size) << int(c.code);
        EXPECT_EQ(ValueAt(store, 0x14A6), c.doubleBank) << int(c.code);
    }
}

TEST_F(SmbiosTableTest, BiosInformation) {
    // Vendor string 1, version string 2, a starting segment of 0xE800, date string 3 and a ROM
    // size byte of 0x0F.
    std::vector<uint8_t> body = {1, 2, 0x00, 0xE8, 3, 0x0F};
    // The characteristics quad word at offset 10 has bit 40 set above the low double word.
    // Extension bytes follow, then release 2 and 7, then FFh FFh at offsets 22 and 23.
    body = Cat({body, U64(0x0000000012345678ULL | (1ULL << 40)), {0x03, 0x0D, 2, 7, 0xFF, 0xFF}});
    CSmbiosBuilder b;
    b.Add(0, 0x0, body, {"Vendor", "1.2.3", "12/31/2019"});
    Decode(b);
    EXPECT_EQ(V(0x1462), "Vendor");
    EXPECT_EQ(V(0x1463), "1.2.3");
    EXPECT_EQ(V(0x1466), "1024");  // (15 + 1) x 64 KB
    CParameters p;
    const CHwIndex index = CHwIndex::Single(0);
    ASSERT_TRUE(m_Store.GetValue(0x1467, &index, p));
    // Bit 40 lies outside the low double word, so it must not show here.
    EXPECT_EQ(p.GetInt(), 0x12345678 >> 1);  // bits 1-31 of the low double word
    ASSERT_TRUE(m_Store.GetValue(0x1465, &index, p));
    // The MM/DD/YYYY string is compared as a parsed local date.
    EXPECT_EQ(p.GetDate(), CParameters::ParseLocalDate("2019-12-31"));
    // Release bytes 2 and 7 are joined with a dot.
    EXPECT_EQ(V(0x1916), "2.7");
    EXPECT_FALSE(m_Store.HasData(0x1917));  // FFh FFh: no embedded controller
}

TEST_F(SmbiosTableTest, RepeatedItemsOpenInstances) {
    CSmbiosBuilder b;
    // Type 11 with a count of 3 and three strings opens three instances, read here as 1 and 3.
    b.Add(11, 0x30, {3}, {"one", "two", "three"});
    // Type 13 body: 3 installable languages, a flags byte of 1, 15 reserved bytes, then current
    // language string 2 at offset 21.
    b.Add(13, 0x31, Cat({{3, 1}, Bytes(15), {2}}), {"en|US|iso8859-1", "fr|FR|iso8859-1", "de|DE|iso8859-1",
                                                  "it", "es"});
    Decode(b);
    EXPECT_EQ(m_Store.GetInstanceCount(0x14CC), 3);
    EXPECT_EQ(V(0x14CC, 1), "one");
    EXPECT_EQ(V(0x14CC, 3), "three");
    // Three installable languages: strings 4 and 5 are not languages.
    EXPECT_EQ(m_Store.GetInstanceCount(0x1936), 3);
    EXPECT_EQ(V(0x14D4), "fr|FR|iso8859-1");
}

// The first structure (type 3, length 9, string "x") is always whole. The tail decides the count:
// a length below 4 or past the table is not counted, while a structure whose strings run to the
// table end is counted and ends the walk.
TEST_F(SmbiosTableTest, WalkStopsAtBrokenStructures) {
    struct SCase {
        const char* name;
        std::vector<uint8_t> tail;
        int visited;
    } cases[] = {
        {"length below header", {1, 2, 0, 0, 0, 0}, 1},
        {"length past table", {1, 0x40, 0, 0, 0, 0}, 1},
        {"strings run to the end", {2, 4, 0, 0, 'a', 'b', 'c'}, 2},
    };
    for (const SCase& c : cases) {
        CSmbiosBuilder b;
        b.Add(3, 0x1, Bytes(5), {"x"});
        b.Raw(c.tail);
        // Every case uses the same entry from Dmi(0, 0x28, 10), so only the tail changes where the
        // walk stops.
        std::vector<uint8_t> table = b.Table(), dmi = b.Dmi(0, 0x28, 10);
        EXPECT_EQ(static_cast<int>(CSmbiosTable(dmi.data(), table.data()).GetStructures().size()), c.visited)
            << c.name;
    }
}

TEST_F(SmbiosTableTest, UnterminatedStringAtTableEndIsEmpty) {
    CSmbiosBuilder b;
    // Type 1, length 8, with strings 1, 0, 1 and 0; "abc" gets no nul and the table ends.
    b.Raw({1, 8, 1, 0, 1, 0, 0, 0, 'a', 'b', 'c'});  // string 1 never ends
    std::vector<uint8_t> table = b.Table(), dmi = CSmbiosBuilder().Dmi();
    // The empty builder's entry is patched: the word at 6 gets the table size and the word at 12
    // gets 1, which the decoder takes as length and structure count, as the single-structure
    // assertion shows.
    CSmbiosBuilder::Put16(dmi, 6, static_cast<uint16_t>(table.size()));
    CSmbiosBuilder::Put16(dmi, 12, 1);
    CSmbiosTable t(dmi.data(), table.data());
    ASSERT_EQ(t.GetStructures().size(), 1u);
    // A string that reaches the table end unterminated comes back empty, not cut.
    EXPECT_EQ(CSmbiosTable::GetString(t.GetStructures()[0], 1), "");
}

TEST_F(SmbiosTableTest, StringsAreCleaned) {
    CSmbiosBuilder b;
    // Strings 1 to 3 at offsets 4 to 6; offset 7 is 0.
    b.Add(1, 0x1, {1, 2, 3, 0}, {"   lead", "ctl\x01\x1f", "x"});
    std::vector<uint8_t> table = b.Table(), dmi = b.Dmi();
    CSmbiosTable t(dmi.data(), table.data());
    const SSmbiosStructure& s = t.GetStructures().at(0);
    // Leading spaces are trimmed.
    EXPECT_EQ(CSmbiosTable::GetString(s, 1), "lead");
    // Each control byte becomes '?'.
    EXPECT_EQ(CSmbiosTable::GetString(s, 2), "ctl??");
    // Index 0, or one past the three strings, gives empty text.
    EXPECT_EQ(CSmbiosTable::GetString(s, 4), "");
    EXPECT_EQ(CSmbiosTable::GetString(s, 0), "");
}

TEST_F(SmbiosTableTest, TypeFiveWithoutDoubleNulIsFollowedDirectly) {
    CSmbiosBuilder b;
    // Length 15 with exactly 15 bytes and no string set, so no double nul: the next structure
    // starts straight after. The byte at offset 8 is 0x0A.
    b.Raw({5, 15, 0x50, 0, 3, 6, 3, 3, 0x0A, 0x05, 0, 0x04, 0, 0x04, 0x03});  // no string set
    b.Add(1, 0x1, {1, 0, 0, 0}, {"After"});
    // The third Dmi argument is 2 here, one per structure in this table.
    std::vector<uint8_t> table = b.Table(), dmi = b.Dmi(0, 0x28, 2);
    CSmbiosTable(dmi.data(), table.data()).DecodeInto(m_Store);
    EXPECT_EQ(V(0x146B), "After");
    EXPECT_EQ(V(0x1499), "1024");  // 2^10 MB
}

// Tried in order: chassis tag, then chassis serial, then system serial, each skipped when empty or
// a placeholder. The last case has all three rejected, system serial "1" included, so the result
// is empty.
TEST_F(SmbiosTableTest, AssetTagSkipsPlaceholders) {
    struct SCase {
        std::string chassisTag, chassisSerial, systemSerial, expected;
    } cases[] = {
        {"ASSET-42", "CS", "SS", "ASSET-42"},
        {"To Be Filled By O.E.M.", "CS", "SS", "SS"},
        {"", "CS", "SS", "CS"},
        {"", "None", "SS", "SS"},
        {"0X00000000", "CS", "SS", "SS"},
        {"0x00000000", "CS", "SS", "SS"},
        {"n/a", "", "Default string", "Default string"},
        {"UNDEFINED\\n", "", "1", ""},
    };
    for (const SCase& c : cases) {
        CSmbiosBuilder b;
        std::vector<std::string> strings = {"M"};
        // Adds a non-empty string and returns its 1-based number (string 1 is "M", so the first
        // one added is 2). Empty text gives 0, meaning no string.
        auto number = [&strings](const std::string& s) -> uint8_t {
            if (s.empty()) return 0;
            strings.push_back(s);
            return static_cast<uint8_t>(strings.size());
        };
        const uint8_t serial = number(c.systemSerial);
        // Type 1: manufacturer string 1, serial index at offset 7.
        b.Add(1, 0x1, {1, 0, 0, serial}, strings);
        // The string list is reset so the chassis numbers count from 2 again.
        strings = {"M"};
        const uint8_t cs = number(c.chassisSerial), ct = number(c.chassisTag);
        // Type 3: manufacturer 1, type byte 3, serial at offset 7, asset tag at offset 8.
        b.Add(3, 0x2, {1, 3, 0, cs, ct}, strings);
        std::vector<uint8_t> table = b.Table(), dmi = b.Dmi();
        // Takes the table first and the entry second, the reverse of CSmbiosTable's order.
        EXPECT_EQ(GetSmbiosAssetTag(table.data(), dmi.data()), c.expected) << c.chassisTag;
    }
    // Null pointers give empty text.
    EXPECT_EQ(GetSmbiosAssetTag(nullptr, nullptr), "");
    // Bytes that are not text leave nothing.
    EXPECT_EQ(FilterAssetTagPlaceholder("\xFF\xFF"), "");
}

TEST_F(SmbiosTableTest, ExtendedAddressesDivideToKilobytes) {
    // Type 19 with FFFFFFFFh starting address uses the 64-bit byte addresses.
    CSmbiosBuilder b;
    // Start and end of FFFFFFFFh send the decoder to the 64-bit byte addresses at the end, divided
    // by 1024: 0x100000000 gives 4194304, and 0x1FFFFFFFF gives 8388607 with the remainder
    // dropped.
    b.Add(19, 0x50, Cat({U32(0xFFFFFFFF), U32(0xFFFFFFFF), U16(0x40), {1}, U64(0x100000000ULL),
                        U64(0x1FFFFFFFFULL)}));
    // A normal start keeps the 32-bit values, which are already KB: 0 and 0x3FFFFF = 4194303.
    b.Add(19, 0x51, Cat({U32(0), U32(0x3FFFFF), U16(0x40), {1}, U64(0), U64(0)}));
    Decode(b);
    EXPECT_EQ(V(0x1504, 0), "4194304");
    EXPECT_EQ(V(0x1505, 0), "8388607");
    EXPECT_EQ(V(0x1504, 1), "0");
    EXPECT_EQ(V(0x1505, 1), "4194303");
    EXPECT_EQ(m_Store.GetInstanceCount(0x1504), 2);
}

TEST_F(SmbiosTableTest, EndOfTableStopsTheWalk) {
    CSmbiosBuilder b;
    // End() closes the table here, so the "Junk" structure after it is never decoded.
    b.Add(1, 0x1, {1, 0, 0, 0}, {"First"}).End();
    b.Add(1, 0x2, {1, 0, 0, 0}, {"Junk"});
    Decode(b);
    EXPECT_EQ(m_Store.GetInstanceCount(0x146B), 1);
}

}  // namespace
