// The device-identity decoders against sg_inq, sg_vpd (sg3-utils) and
// hdparm on data made here.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "detect/storage/DeviceIdentity.h"
#include "support/TestSupport.h"

namespace {

// Formats bytes as two-digit lowercase hex, separated by blanks, sixteen to a line, with a closing
// newline. For example, 36 bytes give two full lines and a third line of four. The tests hand this
// text to sg_inq and sg_vpd through --inhex.
std::string Hex(const std::vector<uint8_t>& bytes) {
    std::string text;
    char b[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, "%02x", bytes[i]);
        text += b;
        text += (i % 16 == 15) ? "\n" : " ";
    }
    return text + "\n";
}

// The text after "label" up to the end of its line, trailing blanks dropped.
std::string Field(const std::string& output, const std::string& label) {
    // Only the first occurrence of the label counts. A label the tool never printed yields
    // "<missing>", so the comparison fails and the tool output is shown with it.
    const size_t at = output.find(label);
    if (at == std::string::npos) return "<missing>";
    size_t end = output.find('\n', at);
    // With no newline after the label, the value runs to the end of the output; otherwise its
    // length is the newline position minus the end of the label.
    std::string value = output.substr(at + label.size(), end == std::string::npos ? std::string::npos : end - at - label.size());
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
    // Leading blanks are dropped too, and an all-blank value becomes an empty string.
    const size_t first = value.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : value.substr(first);
}

// Returns between 1 and n characters, each drawn uniformly from the alphabet, so a field is never
// empty.
std::string RandomText(std::mt19937& random, size_t n) {
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.";
    std::string text;
    const size_t length = std::uniform_int_distribution<size_t>(1, n)(random);
    for (size_t i = 0; i < length; ++i)
        text += alphabet[std::uniform_int_distribution<size_t>(0, sizeof alphabet - 2)(random)];
    return text;
}

std::string LeftTrimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// Builds twelve random 36-byte inquiry records, writes each one as hex, and compares sg_inq's
// vendor, product, revision and PDT with ParseStandardInquiry's results.
TEST(DeviceIdentityTools, StandardInquiryAgreesWithSgInq) {
    if (!tmtest::HaveTool("sg_inq")) GTEST_SKIP() << "sg_inq (sg3-utils) missing";
    tmtest::TempDir dir;
    // A fixed seed makes every run generate the same cases.
    std::mt19937 random(24);
    for (int n = 0; n < 12; ++n) {
        // Blank-filled, so text shorter than its field is blank-padded: vendor at offset 8 (8
        // bytes), product at 16 (16 bytes), revision at 32 (4 bytes).
        std::vector<uint8_t> d(36, ' ');
        d[0] = static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 0x1F)(random));
        d[1] = d[2] = 0;
        d[2] = 5;
        d[3] = 2;
        // An additional length of 31 makes the record claim 5 + 31 = 36 bytes, matching the
        // buffer.
        d[4] = 31;
        d[5] = d[6] = d[7] = 0;
        const std::string vendor = RandomText(random, 8), product = RandomText(random, 16), rev = RandomText(random, 4);
        std::copy(vendor.begin(), vendor.end(), d.begin() + 8);
        std::copy(product.begin(), product.end(), d.begin() + 16);
        std::copy(rev.begin(), rev.end(), d.begin() + 32);
        const std::string file = dir.File("inq" + std::to_string(n) + ".hex");
        tmtest::WriteFileText(file, Hex(d));
        std::string out;
        ASSERT_EQ(tmtest::RunCommand("sg_inq --inhex=" + file, &out), 0) << out;
        SInquiryData ours;
        ASSERT_TRUE(ParseStandardInquiry(d.data(), d.size(), ours));
        EXPECT_EQ(ours.vendor, Field(out, "Vendor identification:")) << out;
        EXPECT_EQ(ours.product, Field(out, "Product identification:")) << out;
        EXPECT_EQ(ours.revision, Field(out, "Product revision level:")) << out;
        // sg_inq prints more after the PDT number on that line, so only the text before the first
        // blank is compared.
        EXPECT_EQ(std::to_string(ours.peripheralType), Field(out, "PDT=").substr(0, Field(out, "PDT=").find(' ')))
            << out;
    }
}

TEST(DeviceIdentityTools, UnitSerialPageAgreesWithSgVpd) {
    if (!tmtest::HaveTool("sg_vpd")) GTEST_SKIP() << "sg_vpd (sg3-utils) missing";
    tmtest::TempDir dir;
    std::mt19937 random(80);
    for (int n = 0; n < 12; ++n) {
        // The serial gets 0 to 3 blanks on each side. Field trims the tool's text, so the parser
        // must drop that padding too for the two to agree.
        std::string serial = std::string(std::uniform_int_distribution<size_t>(0, 3)(random), ' ') +
                             RandomText(random, 20) +
                             std::string(std::uniform_int_distribution<size_t>(0, 3)(random), ' ');
        // Page code 0x80 is in byte 1 and the length is big-endian in bytes 2 and 3. The serial is
        // at most 3 + 20 + 3 = 26 bytes, so the low byte alone holds it.
        std::vector<uint8_t> page = {0x00, 0x80, 0x00, static_cast<uint8_t>(serial.size())};
        page.insert(page.end(), serial.begin(), serial.end());
        const std::string file = dir.File("vpd" + std::to_string(n) + ".hex");
        tmtest::WriteFileText(file, Hex(page));
        std::string out;
        ASSERT_EQ(tmtest::RunCommand("sg_vpd --inhex=" + file + " --page=sn", &out), 0) << out;
        std::string ours;
        ASSERT_TRUE(ParseUnitSerialPage(page.data(), page.size(), ours));
        EXPECT_EQ(ours, Field(out, "Unit serial number:")) << out;
    }
}

TEST(DeviceIdentityTools, IdentifyDataAgreesWithHdparm) {
    if (!tmtest::HaveTool("hdparm")) GTEST_SKIP() << "hdparm missing";
    tmtest::TempDir dir;
    std::mt19937 random(0xEC);
    for (int n = 0; n < 12; ++n) {
        std::vector<uint16_t> words(256, 0);
        words[0] = 0x0040;  // fixed drive
        // Packs two characters per word, the first in the high byte, and blank-pads or truncates
        // to count words. For example, "AB" becomes 0x4142.
        auto put = [&](size_t first, std::string text, size_t count) {
            text.resize(count * 2, ' ');
            for (size_t i = 0; i < count; ++i)
                words[first + i] = static_cast<uint16_t>(static_cast<uint8_t>(text[2 * i]) << 8 |
                                                         static_cast<uint8_t>(text[2 * i + 1]));
        };
        // Words 10 to 19 hold the serial with n % 4 leading blanks, words 23 to 26 hold 8
        // characters, and words 27 to 46 hold 40 characters.
        const std::string serial = std::string(n % 4, ' ') + RandomText(random, 16);
        put(10, serial, 10);
        put(23, RandomText(random, 8), 4);
        put(27, RandomText(random, 40), 20);
        std::string hex;
        std::vector<uint8_t> bytes;
        char b[8];
        // The same block is built in two forms: hdparm reads hex words eight to a line, while the
        // parser gets bytes with each word's low byte first.
        for (size_t i = 0; i < words.size(); ++i) {
            std::snprintf(b, sizeof b, "%04x", words[i]);
            hex += b;
            hex += (i % 8 == 7) ? "\n" : " ";
            bytes.push_back(static_cast<uint8_t>(words[i]));  // little-endian words, as the device sends them
            bytes.push_back(static_cast<uint8_t>(words[i] >> 8));
        }
        const std::string file = dir.File("id" + std::to_string(n) + ".txt");
        tmtest::WriteFileText(file, hex);
        std::string out;
        ASSERT_EQ(tmtest::RunCommand("hdparm --Istdin < " + file, &out), 0) << out;
        CIdeIdentity ours;
        ParseIdentifyData(bytes.data(), bytes.size(), ours);
        EXPECT_EQ(ours.model, Field(out, "Model Number:")) << out;
        EXPECT_EQ(ours.serial, LeftTrimmed(Field(out, "Serial Number:"))) << out;
        EXPECT_EQ(ours.firmware, Field(out, "Firmware Revision:")) << out;
    }
}

}  // namespace
