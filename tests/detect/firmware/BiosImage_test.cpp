// The BIOS image and its readers: bounds of every look-up, signature search,
// the vendor line and the BIOS date.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Parameters.h"
#include "detect/firmware/BiosImage.h"

namespace {

// The image is shared state reached through free functions, so it is freed after every test and
// each test starts with no image.
class BiosImageTest : public ::testing::Test {
protected:
    void TearDown() override { FreeBiosImage(); }
};

// A literal with its embedded NULs.
template <size_t N>
std::string Bin(const char (&s)[N]) {
    // N counts the literal's closing NUL, so N - 1 keeps the embedded NULs and drops only that
    // one; for example, Bin("a\0b") is three bytes long.
    return std::string(s, N - 1);
}

// Builds bytes without a closing NUL, so a region's size is exactly the text's length.
std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Allocating alone does not count as having an image; the first successful copy does. F000h:FFFFh
// maps to F0000h + FFFFh = FFFFFh, which is the last byte copied here.
TEST_F(BiosImageTest, NoImageUntilSomethingIsCopied) {
    ASSERT_EQ(AllocateBiosImage(), kBiosImageSize);
    EXPECT_FALSE(HasBiosImage());
    EXPECT_EQ(GetBiosImagePointer(0xF000, 0, 1), nullptr);
    const uint8_t byte = 0x42;
    ASSERT_TRUE(CopyIntoBiosImage(0xFFFFF, &byte, 1));
    EXPECT_TRUE(HasBiosImage());
    const uint8_t* p = GetBiosImagePointer(0xF000, 0xFFFF, 1);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(*p, 0x42);
}

TEST_F(BiosImageTest, CopiesOutsideTheAreaAreRefused) {
    const std::vector<uint8_t> bytes(16, 1);
    struct SCase {
        uint32_t address;
        size_t size;
        bool ok;
    } cases[] = {{0xBFFF0, 16, false}, {0xC0000, 16, true}, {0xFFFF0, 16, true}, {0xFFFF1, 16, false},
                 {0x100000, 1, false}, {0xC0000, 0, false}};
    // The area runs from C0000h up to 100000h: BFFF0h+16 starts below it, FFFF0h+16 ends exactly
    // at its top, FFFF1h+16 passes it by one byte, and a zero-length copy is refused even at a
    // valid address.
    for (const SCase& c : cases) EXPECT_EQ(CopyIntoBiosImage(c.address, bytes.data(), c.size), c.ok) << c.address;
}

TEST_F(BiosImageTest, PointerChecksSegmentAndLength) {
    const uint8_t byte = 1;
    ASSERT_TRUE(CopyIntoBiosImage(0xC0000, &byte, 1));
    struct SCase {
        uint32_t segment, offset, length;
        bool found;
    } cases[] = {{0xBFFF, 0, 1, false}, {0xC000, 0, 1, true},    {0xF000, 0xFFFF, 1, true},
                 {0xF000, 0xFFFF, 2, false}, {0xF000, 0xFFF0, 20, false}, {0x10000, 0, 1, false},
                 {0xC000, 0, kBiosImageSize, true}, {0xC000, 0xFFFFFFFF, 1, false}};
    // Each case maps segment*16+offset: F000h:FFF0h+20 ends 4 bytes past 100000h, C000h:0 with the
    // whole image size fits exactly, and offset FFFFFFFFh must not wrap back into the area.
    for (const SCase& c : cases)
        EXPECT_EQ(GetBiosImagePointer(c.segment, c.offset, c.length) != nullptr, c.found)
            << std::hex << c.segment << ":" << c.offset << "+" << c.length;
}

TEST_F(BiosImageTest, FindSignature) {
    const std::vector<uint8_t> region = Text("xx$pnp..$PnP");
    // With false, the lowercase "$pnp" at offset 2 matches. With true, only "$PnP" at offset 8
    // matches, and only once the length given reaches 13.
    EXPECT_EQ(FindBiosSignature("$PnP", region.data(), region.size(), false), region.data() + 2);
    EXPECT_EQ(FindBiosSignature("$PnP", region.data(), region.size(), true), nullptr);  // last place not tried
    EXPECT_EQ(FindBiosSignature("$PnP", region.data(), region.size() + 1, true), region.data() + 8);
    EXPECT_EQ(FindBiosSignature("$PnP", region.data(), 4, false), nullptr);
}

TEST_F(BiosImageTest, ExtractTextLine) {
    struct SCase {
        const char* name;
        std::string region;
        bool found;
        std::string line;
    } cases[] = {
        {"copyright line", Bin("\x01\x02" "Award Modular BIOS v4.51PG\0rest"), true,
         "Award Modular BIOS v4.51PG"},
        {"CR LF and blanks collapse", Bin("\0  Copyright\r\n\r\n  1985-2005  Maker\0"), true,
         "Copyright 1985-2005 Maker"},
        {"short line skipped, next tried", Bin("\0(C)1990\0\0(C) 1984-2001 Company\0"), true,
         "(C) 1984-2001 Company"},
        {"Keston line starts at (C)", Bin("\0KESTON BIOS (C) 1990 KESTON\0"), true, "(C) 1990 KESTON"},
        {"nothing", Bin("\0no keywords here at all\0"), false, ""},
    };
    for (const SCase& c : cases) {
        std::string line = "old";
        // Line is preset to "old" so the test can see it reset to empty when no line is found, and
        // replaced when one is.
        EXPECT_EQ(ExtractBiosTextLine(reinterpret_cast<const uint8_t*>(c.region.data()), c.region.size(), line),
                  c.found)
            << c.name;
        EXPECT_EQ(line, c.line) << c.name;
    }
}

TEST_F(BiosImageTest, ParseDate) {
    struct SCase {
        const char* text;
        const char* iso;  // null: no date
    } cases[] = {{"12/31/99", "1999-12-31"}, {"01/02/03", "2003-01-02"}, {"06/15/2004", "2004-06-15"},
                 {"02/30/20", nullptr},      {"1/2/03", nullptr},         {"13/01/99", nullptr},
                 {"12/31/79", "2079-12-31"}, {"12/31/80", "1980-12-31"}, {"xx/yy/zzzz", nullptr}};
    for (const SCase& c : cases) {
        const int64_t expected = c.iso ? CParameters::ParseLocalDate(c.iso) : CParameters::kNoDate;
        // Two-digit years below 80 land in 20xx (79 gives 2079) and 80 or above in 19xx. Fields
        // must have two digits, the month must exist and the day must exist in that month, so
        // 02/30 is rejected.
        EXPECT_EQ(ParseBiosDate(c.text), expected) << c.text;
    }
}

}  // namespace
