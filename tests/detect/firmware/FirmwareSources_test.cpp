// The SMBIOS and OEM string sources: the image's entry point search, the
// copies the driver pass and the helper hand over, and the raw block of WMI
// and the firmware table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "detect/firmware/BiosImage.h"
#include "detect/firmware/FirmwareSources.h"
#include "detect/firmware/SmbiosFixture.h"

namespace {

// Tests set the global sources and the image, so both are reset after every test.
class FirmwareSourcesTest : public ::testing::Test {
protected:
    void TearDown() override {
        ResetFirmwareSources();
        FreeBiosImage();
    }
};

// One type 1 structure with a single string (15 bytes), then the 6-byte end-of-table structure: 21
// bytes in all.
CSmbiosBuilder SmallTable() {
    CSmbiosBuilder b;
    b.Add(1, 0x1, {1, 0, 0, 0}, {"Maker"}).End();
    return b;
}

// The buffers are pre-filled with AAh and 'x' to show that the defaults write zeros over all of
// them.
TEST_F(FirmwareSourcesTest, DefaultsAnswerNothing) {
    uint8_t entry[kSmbiosEntrySize];
    memset(entry, 0xAA, sizeof entry);
    EXPECT_EQ(g_pfnGetSmbiosTable(entry), nullptr);
    EXPECT_EQ(std::vector<uint8_t>(entry, entry + 32), std::vector<uint8_t>(32, 0));
    char record[kOemAssetStringsSize];
    memset(record, 'x', sizeof record);
    g_pfnGetOemAssetStrings(record);
    EXPECT_EQ(std::string(record, sizeof record), std::string(kOemAssetStringsSize, '\0'));
}

// The entry at F5000h names its table at F8000h; the search returns a pointer into the image at
// that address and copies the 32-byte entry out.
TEST_F(FirmwareSourcesTest, FindsTheEntryPointInTheImage) {
    const CSmbiosBuilder b = SmallTable();
    const std::vector<uint8_t> entry = b.Entry(2, 4, 0xF8000);
    ASSERT_TRUE(CopyIntoBiosImage(0xF5000, entry.data(), entry.size()));
    ASSERT_TRUE(CopyIntoBiosImage(0xF8000, b.Table().data(), b.Table().size()));
    uint8_t got[kSmbiosEntrySize];
    const uint8_t* table = FindSmbiosInBiosImage(got);
    ASSERT_NE(table, nullptr);
    // F800h:0000h is physical F8000h.
    EXPECT_EQ(table, GetBiosImagePointer(0xF800, 0, 1));
    EXPECT_EQ(std::vector<uint8_t>(got, got + 32), entry);
}

TEST_F(FirmwareSourcesTest, ImageEntryPointChecks) {
    const CSmbiosBuilder b = SmallTable();
    struct SCase {
        const char* name;
        uint32_t address;
        bool breakSum;
        bool found;
    } cases[] = {{"table below the image", 0x80000, false, false},
                 {"table running past the image", 0xFFFF8, false, false},
                 {"bad checksum", 0xF8000, true, false},
                 {"good", 0xF8000, false, true}};
    // Each case puts the entry at F0010h, a 16-byte boundary, in a fresh image; 80000h lies below
    // the image, and the 21-byte table at FFFF8h would end past FFFFFh.
    for (const SCase& c : cases) {
        FreeBiosImage();
        std::vector<uint8_t> entry = b.Entry(2, 4, c.address);
        // Flipping a bit of the table length byte breaks the checksums that cover it.
        if (c.breakSum) entry[16 + 6] ^= 1;
        ASSERT_TRUE(CopyIntoBiosImage(0xF0010, entry.data(), entry.size()));
        uint8_t got[kSmbiosEntrySize];
        EXPECT_EQ(FindSmbiosInBiosImage(got) != nullptr, c.found) << c.name;
    }
}

// The entry claims a table of 0x8000 bytes, but only 21 follow; the served entry's length is cut
// to those 21 and the pointer shows their bytes.
TEST_F(FirmwareSourcesTest, DriverCopyIsServedAndCutToWhatWasGiven) {
    const CSmbiosBuilder b = SmallTable();
    std::vector<uint8_t> copy = b.Entry(2, 8);
    copy.insert(copy.end(), b.Table().begin(), b.Table().end());
    CSmbiosBuilder::Put16(copy, 22, 0x8000);  // claims far more than it holds
    ASSERT_TRUE(SetDriverSmbiosCopy(copy.data(), copy.size()));
    // Setting the copy switches the global getter to the driver source.
    EXPECT_EQ(g_pfnGetSmbiosTable, &GetDriverSmbiosTable);
    uint8_t entry[kSmbiosEntrySize];
    const uint8_t* table = g_pfnGetSmbiosTable(entry);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(entry[22] | (entry[23] << 8), static_cast<int>(b.Table().size()));
    EXPECT_EQ(0, memcmp(table, b.Table().data(), b.Table().size()));
    // 31 bytes cannot hold the 32-byte entry.
    EXPECT_FALSE(SetDriverSmbiosCopy(copy.data(), 31));
}

TEST_F(FirmwareSourcesTest, HelperCopyReplacesTheSource) {
    const CSmbiosBuilder b = SmallTable();
    std::vector<uint8_t> copy = b.Entry(2, 3);
    copy.insert(copy.end(), b.Table().begin(), b.Table().end());
    ASSERT_TRUE(SetHelperSmbiosCopy(copy.data(), copy.size()));
    // A helper copy replaces whatever source was served; its entry passes through unchanged, minor
    // version 3 included.
    EXPECT_EQ(g_pfnGetSmbiosTable, &GetHelperSmbiosTable);
    uint8_t entry[kSmbiosEntrySize];
    EXPECT_NE(g_pfnGetSmbiosTable(entry), nullptr);
    EXPECT_EQ(entry[7], 3);
}

// An 8-byte head, bytes 0 to 3 then the little-endian table length, followed by the table. Bytes
// 1, 2 and 3 reappear as entry bytes 6, 7 and 30 below.
std::vector<uint8_t> RawBlock(const std::vector<uint8_t>& table, uint32_t claimed) {
    std::vector<uint8_t> block = {0, 3, 1, 0x31};
    const std::vector<uint8_t> size = U32(claimed);
    block.insert(block.end(), size.begin(), size.end());
    block.insert(block.end(), table.begin(), table.end());
    return block;
}

// The raw block carries no entry, so one is built: a "_SM_" head and a "_DMI_" part with the given
// length.
TEST_F(FirmwareSourcesTest, RawBlockBecomesAnEntryRecord) {
    const CSmbiosBuilder b = SmallTable();
    const std::vector<uint8_t> block = RawBlock(b.Table(), static_cast<uint32_t>(b.Table().size()));
    ASSERT_TRUE(SetDriverSmbiosFromRawBlock(block.data(), block.size()));
    uint8_t entry[kSmbiosEntrySize];
    const uint8_t* table = g_pfnGetSmbiosTable(entry);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(0, memcmp(entry, "_SM_", 4));
    EXPECT_EQ(entry[6], 3);
    EXPECT_EQ(entry[7], 1);
    EXPECT_EQ(0, memcmp(entry + 16, "_DMI_", 5));
    EXPECT_EQ(entry[22] | (entry[23] << 8), static_cast<int>(b.Table().size()));
    EXPECT_EQ(entry[28], 0xFF);
    EXPECT_EQ(entry[30], 0x31);
    EXPECT_EQ(0, memcmp(table, b.Table().data(), b.Table().size()));
}

// The claimed length must match the bytes present after the 8-byte head: one more than present,
// FFFFFFFFh, or one byte cut off is refused.
TEST_F(FirmwareSourcesTest, RawBlockSizesAreChecked) {
    const CSmbiosBuilder b = SmallTable();
    const uint32_t n = static_cast<uint32_t>(b.Table().size());
    struct SCase {
        uint32_t claimed;
        size_t cut;  // bytes taken off the block's end
        bool ok;
    } cases[] = {{n, 0, true}, {n + 1, 0, false}, {0xFFFFFFFF, 0, false}, {n, 1, false},
                 {0, 0, false}};  // an empty table is no table: another source may have one
    for (const SCase& c : cases) {
        ResetFirmwareSources();
        const std::vector<uint8_t> block = RawBlock(b.Table(), c.claimed);
        EXPECT_EQ(SetDriverSmbiosFromRawBlock(block.data(), block.size() - c.cut), c.ok) << c.claimed;
    }
    // Seven bytes do not hold the 8-byte head.
    EXPECT_FALSE(SetDriverSmbiosFromRawBlock(b.Table().data(), 7));
}

// The data block of a WMI answer lies between the head and the end of
// both the answer and the buffer size it names.
TEST_F(FirmwareSourcesTest, WmiDataBlockLiesInsideItsAnswer) {
    // Offsets below 72 lie in the head. The block runs from the offset to the smaller of the named
    // size and the answer size; e.g. a 120-byte answer naming 100 with offset 80 gives 20.
    const struct {
        uint32_t bufferSize, dataOffset;
        size_t size;
        bool ok;
        size_t offset, length;
    } cases[] = {
        {100, 72, 100, true, 72, 28},
        {100, 80, 120, true, 80, 20},   // bytes beyond the named size are not the block's
        {200, 72, 100, true, 72, 28},   // a named size beyond the answer is not believed
        {100, 71, 100, false, 0, 0},    // inside the head
        {100, 100, 100, false, 0, 0},   // at the end
        {100, 72, 71, false, 0, 0},     // the head cut short
        {0xFFFFFFFF, 0xFFFFFFF0, 100, false, 0, 0},
    };
    for (const auto& c : cases) {
        // The vector always holds a whole head, so the memcpy fits even in the 71-byte case; only
        // c.size is passed on as the answer's size.
        std::vector<uint8_t> answer(std::max<size_t>(c.size, sizeof(SWnodeAllData)), 0);
        SWnodeAllData node{};
        node.bufferSize = c.bufferSize;
        node.dataBlockOffset = c.dataOffset;
        memcpy(answer.data(), &node, sizeof node);
        size_t offset = 0, length = 0;
        EXPECT_EQ(FindWmiDataBlock(answer.data(), c.size, &offset, &length), c.ok) << c.bufferSize << " " << c.dataOffset;
        if (!c.ok) continue;
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(length, c.length);
    }
    // A null answer is refused even with null outputs.
    EXPECT_FALSE(FindWmiDataBlock(nullptr, 100, nullptr, nullptr));
}

// The 30-character text is kept as its first 20 followed by a NUL; the second text starts at
// kOemAssetTextSize.
TEST_F(FirmwareSourcesTest, OemStringsAreCutToTwentyCharacters) {
    SetDriverOemAssetStrings("123456789012345678901234567890", "second");
    // Setting the strings switches the global getter to the driver source.
    EXPECT_EQ(g_pfnGetOemAssetStrings, &GetDriverOemAssetStrings);
    char record[kOemAssetStringsSize];
    g_pfnGetOemAssetStrings(record);
    EXPECT_EQ(std::string(record), "12345678901234567890");
    EXPECT_EQ(std::string(record + kOemAssetTextSize), "second");
}

}  // namespace
