// The pass's store: record splitting, the EISA reader, the image bounds and
// the helper's blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/ScanLogger.h"
#include "detect/firmware/DriverPassStore.h"
#include "detect/firmware/HelperBlocks.h"

namespace {

// Records are 128 bytes each; the id is the little-endian 32-bit value at offset 8, and the type
// text starts at offset 47.
TEST(DriverPassStore, EisaRecordsGiveTheirIdAndTypeText) {
    CDriverPassStore store;
    std::vector<uint8_t> bytes(384, 0);
    // Bytes 04 35 12 00 read little-endian give 0x00123504.
    bytes[8] = 0x04, bytes[9] = 0x35, bytes[10] = 0x12, bytes[11] = 0x00;
    std::memcpy(bytes.data() + 47, "NET,ETH", 8);
    std::memset(bytes.data() + 128 + 47, 'T', 81);  // 81 letters, no NUL within the 80
    ASSERT_EQ(store.AppendEisaRecords(bytes.data(), bytes.size()), 3u);
    SEisaCursor cursor;
    ASSERT_TRUE(store.ReadEisaRecord(cursor));
    EXPECT_EQ(cursor.id, 0x00123504u);
    EXPECT_EQ(cursor.type, "NET,ETH");
    cursor.index = 1;
    ASSERT_TRUE(store.ReadEisaRecord(cursor));
    // The type text is cut at 80 characters when no NUL comes within them.
    EXPECT_EQ(cursor.type, std::string(80, 'T'));
    cursor.index = 3;
    // Index 3 is past the three records, so reading fails.
    EXPECT_FALSE(store.ReadEisaRecord(cursor));
}

TEST(DriverPassStore, OnlyWholeRecordsAreKept) {
    CDriverPassStore store;
    std::vector<uint8_t> bytes(640 + 63, 1);
    // 703 bytes hold ten 64-byte PCI records; the 63 trailing bytes are dropped.
    EXPECT_EQ(store.AppendPciRecords(bytes.data(), bytes.size()), 10u);
    // 127 bytes is less than one 128-byte EISA record, and a null source with a length adds
    // nothing either.
    EXPECT_EQ(store.AppendEisaRecords(bytes.data(), 127), 0u);
    EXPECT_EQ(store.AppendPciRecords(nullptr, 64), 0u);
}

TEST(DriverPassStore, ImageStaysEmptyUntilACopyFitsInside) {
    CDriverPassStore store;
    std::vector<uint8_t> block(0x10000, 7);
    // A 64 KB block at 0x30001 would end one byte past the 0x40000-byte image.
    EXPECT_FALSE(store.CopyToBiosImage(0x30001, block.data(), block.size()));
    // An offset of SIZE_MAX would wrap when the length is added; the copy is still refused.
    EXPECT_FALSE(store.CopyToBiosImage(SIZE_MAX, block.data(), 2));
    EXPECT_FALSE(store.HasBiosImage());
    // The first fitting copy creates the whole image, and bytes not yet copied read 0.
    EXPECT_TRUE(store.CopyToBiosImage(0x30000, block.data(), block.size()));
    ASSERT_EQ(store.GetBiosImage().size(), 0x40000u);
    EXPECT_EQ(store.GetBiosImage()[0x2FFFF], 0);
    EXPECT_EQ(store.GetBiosImage()[0x3FFFF], 7);
}

// Only the "_DMI_" signature and the table length at bytes 22 and 23 are set; the sink takes such
// an entry, as the third case shows.
std::vector<uint8_t> Entry(uint16_t tableLength) {
    std::vector<uint8_t> entry(32, 0);
    std::memcpy(entry.data() + 16, "_DMI_", 5);
    entry[22] = static_cast<uint8_t>(tableLength), entry[23] = static_cast<uint8_t>(tableLength >> 8);
    return entry;
}

// A ROM of the given number of 512-byte blocks, with the 55h AAh signature and its size byte at
// offset 2.
std::vector<uint8_t> Rom(uint8_t blocks) {
    std::vector<uint8_t> rom(blocks * 512u, 0x66);
    rom[0] = 0x55, rom[1] = 0xAA, rom[2] = blocks;
    return rom;
}

// dwData 1 carries the SMBIOS entry, 2 its table, and a segment value a memory block. The cases
// run in order, so a table is judged against the last accepted entry. BFFFh and F001h are refused
// for a ROM, while one at EF80h that ends at F0000h is taken. F000h takes exactly 64 KB, and
// dwData 3 is refused.
TEST(HelperBlocks, TakesOnlyBlocksOfTheAnnouncedSizeInsideTheImage) {
    CDriverPassStore store;
    CHelperBlockSink sink(store);
    const std::vector<uint8_t> f000(0x10000, 0xF0), entry = Entry(0x80), table(0x80, 0x77);
    struct Case {
        uint32_t dwData;
        std::vector<uint8_t> data;
        bool accepted;
    } cases[] = {
        {2, table, false},                                    // a table before its entry
        {1, std::vector<uint8_t>(31, 0), false},              // short entry
        {1, entry, true},
        {2, std::vector<uint8_t>(0x81, 0x77), false},         // longer than announced
        {2, std::vector<uint8_t>(0x7F, 0x77), false},         // shorter than announced
        {2, table, true},
        {0xBFFF, Rom(1), false},
        {0xF001, Rom(1), false},
        {0xC000, Rom(64), true},
        {0xC800, std::vector<uint8_t>(512, 0), false},        // no ROM header
        {0xD000, [] { auto r = Rom(4); r[2] = 3; return r; }(), false},  // size byte disagrees
        {0xEF80, Rom(4), true},                               // ends at F0000h
        {3, table, false},
        {0xF000, std::vector<uint8_t>(0x10001, 0), false},    // oversized
        {0xF000, std::vector<uint8_t>(0x8000, 0), false},
        {0xF000, f000, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sink.Accept(c.dwData, c.data.data(), c.data.size()), c.accepted) << std::hex << c.dwData;
    // Only the accepted entry and its 0x80-byte table are kept: 32 + 0x80 = 160 bytes.
    ASSERT_EQ(store.GetSmbiosCopy().size(), 32u + 0x80);
    EXPECT_EQ(store.GetSmbiosCopy()[32], 0x77);
    EXPECT_EQ(store.GetSmbiosSource(), ESmbiosCopySource::kHelper);
    ASSERT_TRUE(store.HasBiosImage());
    EXPECT_EQ(store.GetBiosImage()[0x30000], 0xF0);  // F000h fills exactly the last 64 KB
    // EF80h is image offset 0x2F800, and four blocks take 0x800 bytes, so its last byte lands at
    // 0x2FFFF.
    EXPECT_EQ(store.GetBiosImage()[0x2FFFF], 0x66);  // the last byte of the EF80h ROM
    // Rom(64) at C000h fills 0x8000 bytes from offset 0, so offset 0x8000 was never written.
    EXPECT_EQ(store.GetBiosImage()[0x8000], 0);      // past the C000h ROM
}

// F is always present; D follows for the second argument and X for the first.
TEST(HelperBlocks, CommandLineLetters) {
    EXPECT_EQ(BuildHelperLetters(true, true), "FDX");
    EXPECT_EQ(BuildHelperLetters(false, true), "FD");
    EXPECT_EQ(BuildHelperLetters(true, false), "FX");
    EXPECT_EQ(BuildHelperLetters(false, false), "F");
}

// A started helper that delivers no block (one the 16-bit loader would not
// start ends just so) is a warning; the debug line stays as tools read it.
TEST(HelperBlocks, AHelperThatDeliversNoBlockIsWarnedOf) {
    // The warning depends only on a started helper having no accepted block, whatever the refused
    // count or the second field.
    const struct Case {
        SHelperRunResult result;
        const char* debug;
        bool warned;
    } cases[] = {
        {{true, false, 0, 0}, "helper started: yes, blocks accepted: 0, refused: 0", true},
        {{true, true, 0, 2}, "helper started: yes, blocks accepted: 0, refused: 2", true},
        {{true, false, 1, 2}, "helper started: yes, blocks accepted: 1, refused: 2", false},
        // Not started: the failed start is an error line of its own.
        {{false, false, 0, 0}, "helper started: no, blocks accepted: 0, refused: 0", false},
    };
    // Saves the global level so debug lines are logged here, and the old level can be restored
    // afterward.
    const int32_t level = GetLogLevel();
    SetLogLevel(kScanLogDebug);
    for (const Case& c : cases) {
        // Each case logs into a fresh buffered logger, which is read before logging stops.
        CScanLogger* logger = StartLogging(false);
        LogHelperRun(c.result);
        const std::string log = logger->BufferedText();
        StopLogging();
        EXPECT_NE(log.find(std::string("RunHelperProgram: ") + c.debug), std::string::npos) << log;
        EXPECT_EQ(log.find("Warning: RunHelperProgram: the 16-bit helper started but delivered no block") !=
                      std::string::npos,
                  c.warned)
            << log;
    }
    SetLogLevel(level);
}

}  // namespace
