// The EDID decoder on blocks built here byte by byte.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "detect/display/EdidInfo.h"
#include "detect/display/EdidReport.h"

namespace {

// Builds a 128-byte base block: the eight-byte header, vendor ABC, version 1.3 in bytes 18 and 19,
// and standard timing slots 38 to 53 all set to 1, the unused marker.
class CBlock {
public:
    CBlock() {
        const uint8_t header[8] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
        std::memcpy(m_Bytes.data(), header, 8);
        Vendor("ABC");
        m_Bytes[18] = 1;
        m_Bytes[19] = 3;
        for (int i = 38; i < 54; ++i) m_Bytes[i] = 1;
    }
    CBlock& Vendor(const char* code) {
        // Each letter becomes five bits with A as 1, packed big-endian; for ABC, (1<<10)|(2<<5)|3
        // is 0x0443, so byte 8 is 0x04 and byte 9 is 0x43.
        const int v = ((code[0] - 0x40) << 10) | ((code[1] - 0x40) << 5) | (code[2] - 0x40);
        m_Bytes[8] = static_cast<uint8_t>(v >> 8);
        m_Bytes[9] = static_cast<uint8_t>(v);
        return *this;
    }
    CBlock& Set(size_t at, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) m_Bytes[at++] = b;
        return *this;
    }
    CBlock& Descriptor(int slot, uint8_t tag, const std::string& text) {
        // Slot n starts at 54 + 18n with the tag at byte 3; the 13 bytes from byte 5 hold the
        // text, then a line feed, then spaces, and a 13-character text gets no line feed.
        const size_t at = 54 + 18 * slot;
        Set(at, {0, 0, 0, tag, 0});
        for (size_t i = 0; i < 13; ++i) m_Bytes[at + 5 + i] = i < text.size() ? text[i] : i == text.size() ? '\n' : ' ';
        return *this;
    }
    CBlock& Revision(uint8_t r) { return Set(19, {r}); }
    CEdidInfo Decode() {
        Fix();
        return CEdidInfo(m_Bytes.data(), m_Bytes.size());
    }
    // Makes all 128 bytes sum to zero modulo 256; Decode calls it, so every change keeps the
    // checksum valid.
    void Fix() {
        uint8_t sum = 0;
        for (size_t i = 0; i < 127; ++i) sum = static_cast<uint8_t>(sum + m_Bytes[i]);
        m_Bytes[127] = static_cast<uint8_t>(-sum);
    }
    std::array<uint8_t, 128> m_Bytes{};
};

std::vector<std::string> Modes(const CEdidInfo& e) {
    std::vector<std::string> modes;
    for (int m = 0; e.GetMode(m, 0) != -1; ++m)
        modes.push_back(std::to_string(e.GetMode(m, 0)) + "x" + std::to_string(e.GetMode(m, 1)) + "@" +
                        std::to_string(e.GetMode(m, 2)));
    return modes;
}

TEST(EdidInfo, StandardTimingDecoding) {
    struct {
        uint8_t b0, b1;
        int revision;
        int width, height, refresh;
    } cases[] = {
        {0xD1, 0xC0, 3, 1920, 1080, 60}, {0x81, 0x80, 3, 1280, 1024, 60}, {0x81, 0x00, 3, 1280, 800, 60},
        {0x81, 0x00, 2, 1280, 1280, 60}, {0x71, 0x4F, 3, 1152, 864, 75},  {0xA9, 0x40, 4, 1600, 1200, 60},
        {0xFF, 0xFF, 4, 2288, 1287, 123},
    };
    // Width is (b0 + 31) * 8, so 0xD1 gives 1920. The top two bits of b1 choose the aspect, with
    // 00 meaning 16:10 at revision 3 but 1:1 at revision 2, and its low six bits plus 60 give the
    // refresh, so 0x4F gives 75. 0xFF 0xFF gives 2288, 16:9 height 1287, refresh 123.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.b0);
        EXPECT_EQ(DecodeStandardTiming(c.b0, c.b1, 0, c.revision), c.width);
        EXPECT_EQ(DecodeStandardTiming(c.b0, c.b1, 1, c.revision), c.height);
        EXPECT_EQ(DecodeStandardTiming(c.b0, c.b1, 2, c.revision), c.refresh);
        EXPECT_EQ(DecodeStandardTiming(c.b0, c.b1, 3, c.revision), -1);
    }
}

TEST(EdidInfo, UnusedStandardTimingSlotsAreNoModes) {
    CBlock b;
    // Only the D1 C0 pair yields a mode.
    b.Set(38, {0x01, 0x01, 0x00, 0x00, 0x00, 0x40, 0x01, 0x45, 0xD1, 0xC0});
    const CEdidInfo e = b.Decode();
    EXPECT_EQ(Modes(e), std::vector<std::string>{"1920x1080@60"});
    EXPECT_TRUE(IsUnusedStandardTiming(0x01, 0x01));
    EXPECT_TRUE(IsUnusedStandardTiming(0x00, 0x99));
    EXPECT_FALSE(IsUnusedStandardTiming(0x02, 0x01));
}

TEST(EdidInfo, ModesInTableOrderThenStandardThenDescriptorTimings) {
    CBlock b;
    b.Set(35, {0x80, 0x01, 0x80});  // 720x400@70, 1280x1024@75, 1152x870@75
    b.Set(38, {0x81, 0x80});
    // The 0xFA descriptor at 72 holds six more timing pairs; its 01 01 and 00 00 pairs are
    // skipped, leaving 1920x1080 and 1600x1200 after slot 38's 1280x1024.
    b.Set(72, {0, 0, 0, 0xFA, 0, 0xD1, 0xC0, 0x01, 0x01, 0x00, 0x00, 0xA9, 0x40, 1, 1, 1, 1, 0x0A});
    const CEdidInfo e = b.Decode();
    EXPECT_EQ(Modes(e), (std::vector<std::string>{"1152x870@75", "1280x1024@75", "720x400@70", "1280x1024@60",
                                                  "1920x1080@60", "1600x1200@60"}));
    EXPECT_EQ(e.GetModeCount(), 6);
    EXPECT_EQ(e.GetMode(6, 0), -1);
    EXPECT_EQ(e.GetMode(-1, 0), -1);
}

TEST(EdidInfo, RangeLimitsWithAndWithoutOffsets) {
    struct {
        uint8_t revision, offsets;
        int minV, maxV, minH, maxH;
    } cases[] = {
        {3, 0x0F, 5, 0x69, 10, 0x2D}, {4, 0x00, 5, 0x69, 10, 0x2D},       {4, 0x02, 5, 0x69 + 255, 10, 0x2D},
        {4, 0x0A, 5, 0x69 + 255, 10, 0x2D + 255}, {4, 0x0F, 260, 0x69 + 255, 265, 0x2D + 255},
        {4, 0x01, 5, 0x69, 10, 0x2D},  // a minimum offset without its maximum one is not valid
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.offsets));
        CBlock b;
        // The 0xFD descriptor at 90 holds the offsets byte, then the vertical and horizontal
        // minimum and maximum rates and the pixel clock 51, read as 510. At revision 4, bit 1 adds
        // 255 to the maximum vertical rate, bit 0 adds 255 to the minimum only with bit 1 set, and
        // bits 3 and 2 do the same for horizontal; revision 3 ignores the byte.
        b.Revision(c.revision).Set(90, {0, 0, 0, 0xFD, c.offsets, 5, 0x69, 10, 0x2D, 51, 1, 0x0A});
        const CEdidInfo e = b.Decode();
        EXPECT_EQ(e.m_MinVRate, c.minV);
        EXPECT_EQ(e.m_MaxVRate, c.maxV);
        EXPECT_EQ(e.m_MinHRate, c.minH);
        EXPECT_EQ(e.m_MaxHRate, c.maxH);
        EXPECT_EQ(e.m_MaxPixelClock, 510);
    }
    EXPECT_EQ(CBlock().Decode().m_MaxPixelClock, -1);
}

TEST(EdidInfo, IdentificationAndDates) {
    CBlock b;
    // Bytes 10 and 11 give the product code little-endian, and 12 to 15 give the serial
    // 0x85008F53. Byte 16 is the week and 17 the year past 1990. Byte 23, 120, gives a gamma of
    // (120 + 100) / 100, and byte 24 holds the features.
    b.Vendor("DEL").Set(10, {0xB1, 0xA0, 0x53, 0x8F, 0x00, 0x85, 12, 20}).Set(21, {52, 29, 120, 0xEA});
    CEdidInfo e = b.Decode();
    EXPECT_EQ(e.m_VendorCode, "DEL");
    EXPECT_EQ(e.GetProductCode(), 0xA0B1);
    EXPECT_EQ(e.GetSerialNumber(), 2231406419u);
    EXPECT_EQ(e.m_SerialText, "2231406419");
    EXPECT_EQ(e.GetStoredWeek(), 12);
    EXPECT_EQ(e.GetYear(), 2010);
    EXPECT_DOUBLE_EQ(e.GetGamma(), 2.2);
    EXPECT_EQ(e.GetFeatures(), 0xEA);
    EXPECT_TRUE(e.IsChecksumValid());
    EXPECT_TRUE(e.HasHeader());
    // Week 255 of EDID 1.4 is a model year, not a week.
    b.Revision(4).Set(16, {0xFF});
    e = b.Decode();
    EXPECT_TRUE(e.IsModelYear());
    EXPECT_EQ(e.GetStoredWeek(), 0);
}

TEST(EdidInfo, DescriptorTextsAppendAndStopAtLineFeed) {
    CBlock b;
    b.Descriptor(1, 0xFC, "MultiSync XV1").Descriptor(2, 0xFC, "7 Plus").Descriptor(3, 0xFE, "Panel A");
    CEdidInfo e = b.Decode();
    // The texts of slots 1 and 2 are joined; the first fills all 13 bytes, so it has no line feed
    // to stop at.
    EXPECT_EQ(e.m_MonitorName, "MultiSync XV17 Plus");
    EXPECT_EQ(e.m_AsciiText, "Panel A");
    // The same text twice is kept once; the slot at 54 is a timing, not a descriptor.
    CBlock same;
    same.Descriptor(0, 0xFC, "Zero").Descriptor(1, 0xFC, "Twin").Descriptor(2, 0xFC, "Twin");
    EXPECT_EQ(same.Decode().m_MonitorName, "Twin");
    const uint8_t text[] = {'A', 'B', 0, 'C'};
    // Text ends at the first zero byte; a null pointer gives an empty string.
    EXPECT_EQ(EdidDescriptorText(text, sizeof text), "AB");
    EXPECT_EQ(EdidDescriptorText(nullptr, 13), "");
}

TEST(EdidInfo, MakerSerialForms) {
    // Acer: a 12-character serial text takes the serial number in its middle.
    CBlock acr;
    acr.Vendor("ACR").Set(12, {0x34, 0x12, 0, 0}).Descriptor(1, 0xFF, "LKL0C0013020");
    // The serial 0x1234 goes in as eight hex digits, 00001234, between the text's first eight and
    // last four characters.
    EXPECT_EQ(acr.Decode().m_SerialText, "LKL0C001000012343020");
    // Samsung: serial bytes that are letters or digits lead the text.
    CBlock sam;
    sam.Vendor("SAM").Set(12, {'H', 'K', 'J', 'I'}).Descriptor(1, 0xFF, "H9XS123456");
    // Serial bytes 15 down to 12, IJKH, lead the text; one byte that is neither letter nor digit
    // drops all four.
    EXPECT_EQ(sam.Decode().m_SerialText, "IJKHH9XS123456");
    sam.Set(12, {'H', 'K', 0x01, 'I'});
    EXPECT_EQ(sam.Decode().m_SerialText, "H9XS123456");
    // Sun without a serial text: two characters and a 16-bit number.
    CBlock sun;
    sun.Vendor("SUN").Set(12, {'A', 'B', 0x39, 0x30});
    // Bytes 14 and 15 make 0x3039, which is 12345.
    EXPECT_EQ(sun.Decode().m_SerialText, "AB12345");
    CBlock none;
    none.Set(12, {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(none.Decode().m_SerialText, "");
}

TEST(EdidInfo, ShortAndLongInputsStayInsideTheBlock) {
    CBlock b;
    b.Set(126, {3});
    b.Fix();
    std::vector<uint8_t> bytes(b.m_Bytes.begin(), b.m_Bytes.end());
    bytes.resize(128 + 128 + 5);  // one whole extension and part of another
    const CEdidInfo withExtensions(bytes.data(), bytes.size());
    // Byte 126 declares three extensions, but only one whole block follows.
    EXPECT_EQ(withExtensions.GetExtensionCount(), 3);
    EXPECT_EQ(withExtensions.GetExtensionsPresent(), 1);
    const CEdidInfo shortBlock(bytes.data(), 60);
    EXPECT_FALSE(shortBlock.IsComplete());
    EXPECT_FALSE(shortBlock.IsChecksumValid());
    EXPECT_EQ(shortBlock.GetExtensionsPresent(), 0);
    const CEdidInfo empty(nullptr, 128);
    // Zero vendor bits make each letter 0 + 0x40, which is @.
    EXPECT_EQ(empty.m_VendorCode, "@@@");
    EXPECT_EQ(empty.GetModeCount(), 0);
    b.m_Bytes[127] ^= 1;
    EXPECT_FALSE(CEdidInfo(b.m_Bytes.data(), 128).IsChecksumValid());
}

TEST(EdidReport, HexTextForms) {
    // Hex pairs are read across lines and blank lines up to a --- line, so the 12 after it is
    // dropped. Run-together digits, 0x with commas, and raw bytes are read too.
    EXPECT_EQ(ReadEdidFileBytes("edid-decode (hex):\n\n00 ff 10\nAB\n\n02 03\n\n---\n12\n"),
              (std::vector<uint8_t>{0x00, 0xFF, 0x10, 0xAB, 0x02, 0x03}));
    EXPECT_EQ(ReadEdidFileBytes("\t\t00ffffff\n\t\tffffff00\n"),
              (std::vector<uint8_t>{0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0}));
    EXPECT_EQ(ReadEdidFileBytes("0x00, 0x1f\n"), (std::vector<uint8_t>{0x00, 0x1F}));
    EXPECT_EQ(ReadEdidFileBytes(std::string("\0\xff", 2)), (std::vector<uint8_t>{0, 0xFF}));
    EXPECT_TRUE(ReadEdidFileBytes("no edid here\n").empty());
}

}  // namespace
