// The driver's request rules, run natively: memory window, service
// functions, option-ROM walk and the firmware-table walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "MorvikChecks.h"

namespace {

// Builds a 12-byte memory request holding address, length and flags as 32-bit values at offsets 0,
// 4 and 8.
std::vector<uint8_t> MemoryRequest(uint32_t address, uint32_t length, uint32_t flags) {
    std::vector<uint8_t> bytes(12);
    MorvikWriteU32(bytes.data(), address);
    MorvikWriteU32(bytes.data() + 4, length);
    MorvikWriteU32(bytes.data() + 8, flags);
    return bytes;
}

// Pins each control code to a fixed value, so a change to any of their definitions fails here.
TEST(MorvikChecks, ControlCodesAreTheDevicesBufferedCodes) {
    EXPECT_EQ(IOCTL_MORVIK_GET_PCI_HEADERS, 0x877821DCu);
    EXPECT_EQ(IOCTL_MORVIK_GET_EISA_DATA, 0x877821E0u);
    EXPECT_EQ(IOCTL_MORVIK_READ_MEMORY, 0x877821E4u);
    EXPECT_EQ(IOCTL_MORVIK_GET_SMBIOS, 0x877821E8u);
    EXPECT_EQ(IOCTL_MORVIK_CALL_BIOS_SERVICE, 0x877821ECu);
    EXPECT_EQ(IOCTL_MORVIK_GET_EDID, 0x877821F0u);
}

// The cases accept only ranges lying wholly in C0000h to FFFFFh, with the full 12-byte input and
// output at least as long as the length. For example, F0000h + 10000h ends exactly at 100000h and
// passes, while one byte more fails.
TEST(MorvikChecks, MemoryRequestsStayInsideTheRomWindow) {
    struct Case {
        uint32_t address, length, inputLength, outputLength;
        bool accepted;
    } cases[] = {
        {0xC0000, 0x30000, 12, 0x30000, true},
        {0xF0000, 0x10000, 12, 0x10000, true},
        {0xFFFEA, 6, 12, 6, true},
        {0xBFFFF, 1, 12, 1, false},          // starts below the window
        {0xF0000, 0x10001, 12, 0x10001, false},  // one byte past FFFFFh
        {0xFFFFFFF0, 0x20, 12, 0x20, false},     // wraps in 32 bits
        {0xC0000, 0xFFFFFFFF, 12, 0xFFFFFFFF, false},
        {0xC0000, 0, 12, 0, false},
        {0xC0000, 0x100, 11, 0x100, false},  // short request
        {0xC0000, 0x100, 12, 0xFF, false},   // output shorter than the length
        {0x0, 0x1000, 12, 0x1000, false},
    };
    // The input length is passed apart from the 12-byte buffer, so the short case can claim 11 of
    // its 12 bytes.
    for (const Case& c : cases) {
        const std::vector<uint8_t> input = MemoryRequest(c.address, c.length, 0);
        MorvikMemoryRequest request{};
        EXPECT_EQ(MorvikParseMemoryRequest(input.data(), c.inputLength, c.outputLength, &request) != 0, c.accepted)
            << std::hex << c.address << "+" << c.length;
    }
}

TEST(MorvikChecks, OptionRomWalkCopiesRomsOnly) {
    // Memory is filled with 0xEE and output with 0x11, so the count of non-zero output bytes shows
    // whether the walk zeroed everything it did not copy.
    std::vector<uint8_t> memory(0x30000, 0xEE), output(memory.size(), 0x11);
    // A header is two marker bytes followed by the ROM length, counted in 512-byte blocks, at
    // offset 2.
    auto rom = [&](uint32_t offset, uint8_t blocks) {
        memory[offset] = 0x55;
        memory[offset + 1] = 0xAA;
        memory[offset + 2] = blocks;
    };
    // 0x40 blocks of 512 bytes come to 0x8000 bytes.
    rom(0x0000, 0x40);   // 32 KB video ROM
    rom(0x8000, 0);      // size 0: the walk goes on 2 KB later
    // 3 blocks of 512 bytes span 0x8800 to 0x8E00, so the next 2 KB boundary probed is 0x9000.
    rom(0x8800, 3);      // 1.5 KB, next probe at 9000h
    rom(0x9000, 0x81);   // too large: skipped
    // 0x10 blocks of 512 bytes from 0x2F800 would end at 0x31800, which is past the 0x30000
    // buffer.
    rom(0x2F800, 0x10);  // would pass the end: skipped
    ASSERT_EQ(MorvikCopyOptionRoms(memory.data(), static_cast<uint32_t>(memory.size()), output.data()), 0x30000u);
    EXPECT_EQ(0, std::memcmp(output.data(), memory.data(), 0x8000));
    EXPECT_EQ(output[0x8000], 0);  // a size-0 header is not copied
    EXPECT_EQ(0, std::memcmp(output.data() + 0x8800, memory.data() + 0x8800, 3 * 512));
    EXPECT_EQ(output[0x8800 + 3 * 512], 0);
    EXPECT_EQ(output[0x9000], 0);
    EXPECT_EQ(output[0x2F800], 0);
    size_t nonZero = 0;
    for (uint8_t b : output) nonZero += b != 0;
    // Only the 32 KB ROM and the 1.5 KB ROM remain; every other output byte, including the 0x11
    // fill, is overwritten with zero.
    EXPECT_EQ(nonZero, 0x8000u + 3 * 512);
}

TEST(MorvikChecks, OptionRomWalkContinuesAtTheTwoKilobyteBoundaryAfterARom) {
    std::vector<uint8_t> memory(0x4000, 0), output(memory.size());
    // 5 blocks end at 0xA00, and rounding up to 2 KB puts the next probe at 0x1000.
    memory[0] = 0x55, memory[1] = 0xAA, memory[2] = 5;  // 2.5 KB: the next probe is at 1000h
    // This header lies inside the first ROM, so it is copied as data and is not probed as a new
    // ROM.
    memory[0x800] = 0x55, memory[0x801] = 0xAA, memory[0x802] = 1;  // inside the first ROM
    memory[0x1000] = 0x55, memory[0x1001] = 0xAA, memory[0x1002] = 1;
    // 0x1005 lies inside the one-block ROM at 0x1000, so finding 0x77 in the output shows that the
    // walk probed 0x1000.
    memory[0x1005] = 0x77;
    MorvikCopyOptionRoms(memory.data(), static_cast<uint32_t>(memory.size()), output.data());
    EXPECT_EQ(output[0x1005], 0x77);
    EXPECT_EQ(output[0x802], 1);  // part of the first ROM's copy
}

// Only functions D820 and E819 pass, and the high bits of 0x1234D820 do not stop it. The input
// must be at least 36 bytes and the output at least 32.
TEST(MorvikChecks, OnlyTheTwoAssetStringFunctionsReachTheFirmware) {
    struct Case {
        uint32_t eax, inputLength, outputLength;
        bool accepted;
    } cases[] = {
        {0xD820, 36, 32, true},   {0xE819, 36, 64, true},    {0x1234D820, 36, 32, true},
        {0xE820, 36, 32, false},  {0x4F15, 36, 128, false},  {0, 36, 32, false},
        {0xD820, 35, 32, false},  {0xD820, 36, 31, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> input(40, 0);
        MorvikWriteU32(input.data(), c.eax);
        // Offset 16 is read back as ESI and offset 32 as the options value, as the accepted cases
        // check.
        MorvikWriteU32(input.data() + 16, 0x00401000);  // ESI of the caller
        MorvikWriteU32(input.data() + 32, 1);
        MorvikRegisters registers{};
        uint32_t options = 0;
        const bool accepted = MorvikParseServiceRequest(input.data(), c.inputLength, c.outputLength, &registers,
                                                        &options) != 0;
        EXPECT_EQ(accepted, c.accepted) << std::hex << c.eax << " " << c.inputLength << " " << c.outputLength;
        if (accepted) {
            EXPECT_EQ(registers.esi, 0x00401000u);
            EXPECT_EQ(options, 1u);
        }
    }
}

// Only AX and the driver's own buffer reach the firmware: the caller's other
// registers and flags are never handed on.
TEST(MorvikChecks, FirmwareGetsOnlyTheFunctionAndTheDriversBuffer) {
    // Each register holds a distinct value, so any value passed through unchanged would break the
    // comparison.
    const MorvikRegisters request{0x1234D820u, 0x11111111u, 0x22222222u, 0x33333333u,
                                  0x00401000u, 0x44444444u, 0x55555555u, 0x00000CD7u};
    MorvikRegisters registers;
    // The 0xCC fill makes any field left unwritten show up, because the expected value has zeros
    // there.
    std::memset(&registers, 0xCC, sizeof registers);
    MorvikBuildServiceRegisters(&request, 0x80A01000u, &registers);
    // EAX keeps only its low 16 bits (0x1234D820 becomes 0xD820), the fifth field gets the
    // driver's buffer address, and every other field is zero.
    const MorvikRegisters expected{0xD820u, 0, 0, 0, 0x80A01000u, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&registers, &expected, sizeof expected), 0);
}

// Lengths below 32 give no reply, 32 to 63 give 32, and 64 or more give 64. For example, 4096
// yields 64.
TEST(MorvikChecks, ServiceReplyNeverPassesTheOutputLength) {
    EXPECT_EQ(MorvikServiceReplyLength(0), 0u);
    EXPECT_EQ(MorvikServiceReplyLength(31), 0u);
    EXPECT_EQ(MorvikServiceReplyLength(32), 32u);
    EXPECT_EQ(MorvikServiceReplyLength(63), 32u);
    EXPECT_EQ(MorvikServiceReplyLength(64), 64u);
    EXPECT_EQ(MorvikServiceReplyLength(4096), 64u);
}

// A 64 KB F0000h segment with a "_DMI_" anchor (and optionally "_SM_") at offset.
void PlaceAnchor(std::vector<uint8_t>& segment, uint32_t offset, uint16_t tableLength, uint32_t tableAddress,
                 bool withSm) {
    uint8_t* p = segment.data() + offset;
    std::memcpy(p, "_DMI_", 5);
    // The table length is little-endian in bytes 6 and 7, and the table address is in bytes 8 to
    // 11.
    p[6] = static_cast<uint8_t>(tableLength), p[7] = static_cast<uint8_t>(tableLength >> 8);
    MorvikWriteU32(p + 8, tableAddress);
    p[12] = 3, p[14] = 0x24;
    uint8_t sum = 0;
    // Sums the 15 bytes while skipping byte 5. Storing the negation at byte 5 makes all 15 bytes
    // sum to zero modulo 256.
    for (int i = 0; i < 15; ++i) sum = static_cast<uint8_t>(sum + (i == 5 ? 0 : p[i]));
    p[5] = static_cast<uint8_t>(-sum);
    // "_SM_" goes 16 bytes before the anchor, so withSm needs an offset of at least 16.
    if (withSm) std::memcpy(p - 16, "_SM_", 4);
}

TEST(MorvikChecks, DmiAnchorNeedsItsChecksumAndSixteenByteAlignment) {
    std::vector<uint8_t> segment(0x10000, 0);
    PlaceAnchor(segment, 0x100, 0x200, 0x000F1000, true);
    segment[0x200] = '_';  // "_DMI_" without a valid checksum
    std::memcpy(segment.data() + 0x200, "_DMI_", 5);
    segment[0x205] = 1;
    MorvikDmiAnchor anchor{};
    EXPECT_EQ(MorvikFindDmiAnchor(segment.data(), 0x10000, 0, &anchor), 0x100u);
    EXPECT_EQ(anchor.tableLength, 0x200u);
    EXPECT_EQ(anchor.tableAddress, 0x000F1000u);
    // Starting at 0x101 passes the valid anchor at 0x100, and the one at 0x200 fails its checksum,
    // so nothing is found.
    EXPECT_EQ(MorvikFindDmiAnchor(segment.data(), 0x10000, 0x101, &anchor), MORVIK_NOT_FOUND);
    uint8_t entry[32];
    // The entry takes the 16 bytes before the anchor, then the anchor's own 16 bytes.
    MorvikBuildSmbiosEntry(segment.data(), 0x100, entry);
    EXPECT_EQ(0, std::memcmp(entry, "_SM_", 4));
    EXPECT_EQ(0, std::memcmp(entry + 16, "_DMI_", 5));
}

TEST(MorvikChecks, DmiAnchorAtOffsetZeroHasAZeroedSmPart) {
    std::vector<uint8_t> segment(0x10000, 0xFF);
    PlaceAnchor(segment, 0, 0x80, 0x000E0000, false);
    MorvikDmiAnchor anchor{};
    ASSERT_EQ(MorvikFindDmiAnchor(segment.data(), 0x10000, 0, &anchor), 0u);
    uint8_t entry[32];
    MorvikBuildSmbiosEntry(segment.data(), 0, entry);
    // Nothing precedes offset 0, so the first half of the entry is zeros even though the segment
    // is filled with 0xFF.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(entry[i], 0);
}

TEST(MorvikChecks, DmiAnchorInTheLastSixteenBytesIsNotRead) {
    std::vector<uint8_t> segment(0x10000, 0);
    PlaceAnchor(segment, 0xFFF0, 0x80, 0x000E0000, false);
    MorvikDmiAnchor anchor{};
    EXPECT_EQ(MorvikFindDmiAnchor(segment.data(), 0x10000, 0, &anchor), MORVIK_NOT_FOUND);
    // An anchor at 0xFFF0 is not found, and a 15-byte area yields no anchor at all.
    EXPECT_EQ(MorvikFindDmiAnchor(segment.data(), 15, 0, &anchor), MORVIK_NOT_FOUND);
}

TEST(MorvikChecks, SmbiosTableMustFitTheOutputAndNotWrap) {
    MorvikDmiAnchor anchor{0x000F1000, 0x200};
    // A 0x200-byte table needs 0x220 bytes of output, so 0x21F fails. An address plus length that
    // overflows 32 bits, or a zero length, also fails.
    EXPECT_TRUE(MorvikSmbiosTableFits(&anchor, 0x220));
    EXPECT_FALSE(MorvikSmbiosTableFits(&anchor, 0x21F));
    anchor = {0xFFFFFF00, 0x200};
    EXPECT_FALSE(MorvikSmbiosTableFits(&anchor, 0x8000));
    anchor = {0x000F1000, 0};
    EXPECT_FALSE(MorvikSmbiosTableFits(&anchor, 0x8000));
}

// Builds a 64 KB area with a "_32_" header at the offset, the directory address 0x000FD000, the
// length in 16-byte units in byte 9, and a checksum in byte 10. Passing validSum as false adds 1
// to that checksum.
std::vector<uint8_t> Bios32Area(uint32_t offset, uint8_t lengthUnits, bool validSum) {
    std::vector<uint8_t> area(0x10000, 0);
    uint8_t* p = area.data() + offset;
    std::memcpy(p, "_32_", 4);
    MorvikWriteU32(p + 4, 0x000FD000);
    p[8] = 0, p[9] = lengthUnits;
    uint8_t sum = 0;
    // Summing is capped at the end of the area, so this helper never reads past the buffer.
    const uint32_t summed = std::min<uint32_t>(lengthUnits * 16u, static_cast<uint32_t>(area.size() - offset));
    for (uint32_t i = 0; i < summed; ++i) sum = static_cast<uint8_t>(sum + p[i]);
    p[10] = static_cast<uint8_t>(-sum + (validSum ? 0 : 1));
    return area;
}

TEST(MorvikChecks, Bios32DirectoryIsFoundByItsChecksumAndLength) {
    EXPECT_EQ(MorvikFindBios32Directory(Bios32Area(0x1230, 1, true).data(), 0x10000), 0x000FD000u);
    EXPECT_EQ(MorvikFindBios32Directory(Bios32Area(0x1230, 1, false).data(), 0x10000), 0u);
    // Length 0 is taken without a checksum.
    EXPECT_EQ(MorvikFindBios32Directory(Bios32Area(0x1230, 0, false).data(), 0x10000), 0x000FD000u);
    // A length that runs past the area is not summed.
    EXPECT_EQ(MorvikFindBios32Directory(Bios32Area(0xFFE0, 255, true).data(), 0x10000), 0u);
    EXPECT_EQ(MorvikFindBios32Directory(Bios32Area(0, 1, true).data(), 15), 0u);
}

TEST(MorvikChecks, ServiceMappingIsBoundedBeforeItIsMapped) {
    // Both a zero length and an entry offset not below the length are rejected, as are an
    // oversized length and a range that wraps past 32 bits.
    EXPECT_TRUE(MorvikIsServiceMappingValid(0x000F0000, 0x1000, 0x10));
    EXPECT_FALSE(MorvikIsServiceMappingValid(0x000F0000, 0, 0));
    EXPECT_FALSE(MorvikIsServiceMappingValid(0x000F0000, 0x1000, 0x1000));  // entry outside the area
    EXPECT_FALSE(MorvikIsServiceMappingValid(0x000F0000, 0x7FFFFFFF, 0));   // far too long
    EXPECT_FALSE(MorvikIsServiceMappingValid(0xFFFFF000, 0x2000, 0));        // wraps
}

TEST(MorvikChecks, RecordsFitOnlyWhileWholeRecordsRemain) {
    // A record fits when the first argument plus the second is at most the third: 576 + 64 = 640
    // fits, 640 + 64 does not, and 700 is already past the end.
    EXPECT_TRUE(MorvikRecordFits(0, 64, 64));
    EXPECT_TRUE(MorvikRecordFits(576, 64, 640));
    EXPECT_FALSE(MorvikRecordFits(640, 64, 640));  // ten records fill 640 bytes
    EXPECT_FALSE(MorvikRecordFits(0, 128, 127));
    EXPECT_FALSE(MorvikRecordFits(700, 64, 640));
}

}  // namespace
