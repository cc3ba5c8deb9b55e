/*
 * Checks the parsers that turn raw device answers into names and serials: blank trimming, the SCSI
 * standard inquiry and unit serial page, ATA identify strings, picking one of several identify
 * records, and the walk over a port driver's bus and unit records. Each test also feeds a
 * shortened or inconsistent answer to show that parsing stops at the bytes actually returned.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "detect/storage/DeviceAnswers.h"
#include "detect/storage/DeviceIdentity.h"

namespace {

using tmtest::IdentifyData;
using tmtest::InquiryData;

std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// Trailing blanks, NULs and 0x7f are cut, a leading blank stays, and n caps the bytes read, so
// "ABCDEFGH" with n 4 gives "ABCD".
TEST(DeviceText, TrimsTrailingBlanksAndUnprintablesOnly) {
    struct Case {
        std::string bytes;
        size_t n;
        std::string text;
    } cases[] = {
        {"ACME    ", 8, "ACME"},
        {std::string("DISK\0\0\x7f ", 8), 8, "DISK"},
        {" LEAD   ", 8, " LEAD"},
        {"ABCDEFGH", 4, "ABCD"},
        {"        ", 8, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(TrimDeviceText(Bytes(c.bytes).data(), c.n), c.text) << c.bytes;
    // The pairs CA, EM, "D ", SI and " K" swap to "ACME DISK ", the eleventh byte X has no partner
    // and is dropped, and the trailing blank is then trimmed.
    const std::vector<uint8_t> swapped = Bytes("CAEMD SI KX");
    EXPECT_EQ(SwapBytesAndTrim(swapped.data(), swapped.size()), "ACME DISK");  // odd last byte dropped
}

TEST(StandardInquiry, FieldsOnlyFromReturnedBytes) {
    const std::vector<uint8_t> full = InquiryData(0x25, "ACME", "Optical Drive X", "1.0a");
    SInquiryData d;
    ASSERT_TRUE(ParseStandardInquiry(full.data(), full.size(), d));
    EXPECT_EQ(d.peripheralType, 5);  // qualifier bits dropped
    EXPECT_EQ(d.vendor, "ACME");
    EXPECT_EQ(d.product, "Optical Drive X");
    EXPECT_EQ(d.revision, "1.0a");
    EXPECT_EQ(d.vendorAndProduct, "ACME    Optical Drive X");
    // A short answer: what lies past it stays empty, never read.
    ASSERT_TRUE(ParseStandardInquiry(full.data(), 20, d));
    // Twenty bytes hold only product offsets 16 to 19 of the standard inquiry layout, hence
    // "Opti"; the revision at offset 32 is absent.
    EXPECT_EQ(d.vendor, "ACME");
    EXPECT_EQ(d.product, "Opti");
    EXPECT_EQ(d.revision, "");
    EXPECT_FALSE(ParseStandardInquiry(full.data(), 0, d));
}

// Byte 1 must name page 0x80 and byte 3 gives the serial length, cut to the bytes present; the
// serial is trimmed at both ends, and an all-blank one still succeeds with empty text.
TEST(UnitSerialPage, PageLengthIsCutAtWhatWasReturned) {
    struct Case {
        std::string page;
        bool ok;
        std::string serial;
    } cases[] = {
        {std::string("\x00\x80\x00\x0a  SN12345 ", 14), true, "SN12345"},
        {std::string("\x00\x80\x00\xff" "ABC", 7), true, "ABC"},  // claims 255, 3 returned
        {std::string("\x00\x83\x00\x03" "ABC", 7), false, ""},    // another page
        {std::string("\x00\x80\x00", 3), false, ""},
        {std::string("\x00\x80\x00\x04    ", 8), true, ""},
    };
    for (const Case& c : cases) {
        // Starts non-empty so each case shows the parser clears it, failures included.
        std::string serial = "x";
        EXPECT_EQ(ParseUnitSerialPage(Bytes(c.page).data(), c.page.size(), serial), c.ok);
        EXPECT_EQ(serial, c.serial);
    }
}

TEST(IdentifyData, StringsAreByteSwappedWordsAndShortDataLeavesThemEmpty) {
    const std::vector<uint8_t> data = IdentifyData("  WD-ABC123", "FW1.23", "ACME Disk 500GB");
    CIdeIdentity id;
    ParseIdentifyData(data.data(), data.size(), id);
    EXPECT_EQ(id.serial, "WD-ABC123");
    EXPECT_EQ(id.firmware, "FW1.23");
    EXPECT_EQ(id.model, "ACME Disk 500GB");
    // Sixty bytes cover the serial and firmware words but stop inside the model field, which comes
    // back empty rather than partial, replacing the model parsed before.
    ParseIdentifyData(data.data(), 60, id);
    EXPECT_EQ(id.serial, "WD-ABC123");
    EXPECT_EQ(id.firmware, "FW1.23");
    EXPECT_EQ(id.model, "");
}

TEST(IdeSerialMatch, ModelAndFirmwareChooseTheDrive) {
    CIdeIdentity ids[2] = {{"ACME Disk 500GB", "S0", "FW1"}, {"ACME Disk 500GB", "S1", "FW1"}};
    EXPECT_EQ(MatchIdeSerial("ACME Disk", "FW1", ids, 0), "S0");
    EXPECT_EQ(MatchIdeSerial("ACME Disk", "FW1", ids, 1), "S1");  // same model twice: the second takes drive 1
    // With one matching record left, asking for drive 1 falls back to S0; the other model finds
    // S1, and a firmware mismatch matches nothing.
    ids[1].model = "Other";
    EXPECT_EQ(MatchIdeSerial("ACME Disk", "FW1", ids, 1), "S0");
    EXPECT_EQ(MatchIdeSerial("Other", "FW1", ids, 0), "S1");
    EXPECT_EQ(MatchIdeSerial("ACME Disk", "FW2", ids, 0), "");
}

// The port driver's answer as the layout describes it.
struct AdapterAnswer {
    std::vector<uint8_t> bytes;
    // Writes v little-endian at offset at, growing the buffer first when needed.
    void U32(size_t at, uint32_t v) {
        if (bytes.size() < at + 4) bytes.resize(at + 4);
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    // Path, target and LUN take bytes 0 to 2, the inquiry length sits at 4 and the next record's
    // offset at 8, where 0 ends the chain; a non-zero claimedLength overstates the length.
    void Unit(size_t at, uint8_t path, uint8_t target, uint8_t lun, const std::vector<uint8_t>& inquiry,
              uint32_t next, uint32_t claimedLength = 0) {
        if (bytes.size() < at + 12 + inquiry.size()) bytes.resize(at + 12 + inquiry.size());
        bytes[at] = path;
        bytes[at + 1] = target;
        bytes[at + 2] = lun;
        U32(at + 4, claimedLength ? claimedLength : static_cast<uint32_t>(inquiry.size()));
        U32(at + 8, next);
        std::copy(inquiry.begin(), inquiry.end(), bytes.begin() + at + 12);
    }
};

TEST(AdapterInquiry, WalksEveryBusAndChecksEveryOffset) {
    const std::vector<uint8_t> disk = InquiryData(0, "ACME", "Disk", "1"), cd = InquiryData(5, "ACME", "CD", "2");
    AdapterAnswer a;
    // Byte 0 counts buses; each bus has an eight-byte record from offset 4, a unit count in its
    // first byte and the first unit's offset at +4, so units start at 20, 48 bytes apart.
    a.bytes.assign(20, 0);
    a.bytes[0] = 2;      // buses
    a.bytes[4] = 2;      // bus 0: two units
    a.U32(8, 20);
    a.bytes[12] = 1;     // bus 1: one unit
    a.U32(16, 20 + 48 + 48);
    a.Unit(20, 0, 0, 0, disk, 20 + 48);
    a.Unit(20 + 48, 0, 1, 0, cd, 0);
    a.Unit(20 + 96, 1, 3, 2, disk, 0);
    std::vector<SScsiUnit> units = ParseAdapterInquiry(a.bytes.data(), a.bytes.size());
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[1].targetId, 1);
    EXPECT_EQ(units[1].inquiry, cd);
    EXPECT_EQ(units[2].pathId, 1);
    EXPECT_EQ(units[2].lun, 2);

    // Hostile answers end where the returned bytes end.
    AdapterAnswer loop = a;
    loop.U32(20 + 48 + 8, 20);  // the second unit points back at the first
    EXPECT_EQ(ParseAdapterInquiry(loop.bytes.data(), loop.bytes.size()).size(), 3u);  // at most the unit count
    AdapterAnswer far = a;
    // Bus 0's first unit lies far past the answer, so only bus 1's unit is found.
    far.U32(8, 0x7FFFFFF0);
    EXPECT_EQ(ParseAdapterInquiry(far.bytes.data(), far.bytes.size()).size(), 1u);
    AdapterAnswer longer = a;
    longer.Unit(20 + 96, 1, 3, 2, disk, 0, 0xFFFFFFFF);  // claims more than was returned
    units = ParseAdapterInquiry(longer.bytes.data(), longer.bytes.size());
    ASSERT_EQ(units.size(), 3u);
    EXPECT_EQ(units[2].inquiry.size(), disk.size());
    EXPECT_TRUE(ParseAdapterInquiry(a.bytes.data(), 6).empty());  // the bus records were not returned
}

}  // namespace
