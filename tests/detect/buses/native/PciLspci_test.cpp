// PCI headers decoded by our reader against lspci reading the same made-up
// configuration spaces from an "lspci -x" style dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "detect/buses/PciHeader.h"
#include "support/TestSupport.h"

namespace {

// A bus:device.function slot name and the raw configuration header bytes for that slot.
struct SMadeUp {
    std::string slot;
    std::vector<uint8_t> bytes;
};

// The fixed seed makes the headers the same on every run. The vendor stays within 0x1000 to
// 0xEFFF, away from 0x0000 and 0xFFFF. Every third header has revision 0, which lspci leaves out,
// so the comparison falls back to 0. Bytes 9 to 11 hold prog-if, subclass and base class. Byte 14,
// the header type, is 1 only for class 6 subclass 4. For i = 10 the slot is "00:0a.0".
std::vector<SMadeUp> MakeHeaders() {
    std::mt19937 random(25);
    std::vector<SMadeUp> headers;
    const uint8_t classes[][3] = {{6, 0, 0},  {2, 0, 0},   {3, 0, 0},   {1, 6, 1},    {0x0C, 3, 0x30},
                                  {6, 4, 0},  {4, 3, 0},   {0x11, 0, 0}, {0xFF, 0, 0}, {0x12, 0, 0},
                                  {8, 5, 1},  {0x0D, 0x11, 0}};
    for (size_t i = 0; i < std::size(classes); ++i) {
        std::vector<uint8_t> h(kPciHeaderSize);
        for (uint8_t& b : h) b = static_cast<uint8_t>(random());
        const uint16_t vendor = static_cast<uint16_t>(0x1000 + random() % 0xE000);
        h[0] = static_cast<uint8_t>(vendor);
        h[1] = static_cast<uint8_t>(vendor >> 8);
        h[8] = i % 3 == 0 ? 0 : static_cast<uint8_t>(random());
        h[9] = classes[i][2];
        h[10] = classes[i][1];
        h[11] = classes[i][0];
        h[14] = classes[i][0] == 6 && classes[i][1] == 4 ? 1 : 0;  // bridges are type 1
        char slot[16];
        std::snprintf(slot, sizeof slot, "00:%02zx.0", i);
        headers.push_back({slot, h});
    }
    return headers;
}

// "Key:\tValue" records separated by blank lines, by slot.
std::map<std::string, std::map<std::string, std::string>> ParseVmm(const std::string& text) {
    std::map<std::string, std::map<std::string, std::string>> records;
    std::map<std::string, std::string> current;
    std::istringstream in(text + "\n\n");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) {
            if (current.count("Slot")) records[current["Slot"]] = current;
            current.clear();
            continue;
        }
        const size_t tab = line.find(":\t");
        if (tab != std::string::npos) current[line.substr(0, tab)] = line.substr(tab + 2);
    }
    return records;
}

// The number in the last "[...]" of an "-nn" value.
unsigned Bracketed(const std::string& value) {
    const size_t open = value.rfind('['), close = value.rfind(']');
    if (open == std::string::npos || close == std::string::npos || close < open) return ~0u;
    return static_cast<unsigned>(std::stoul(value.substr(open + 1, close - open - 1), nullptr, 16));
}

// The dump repeats, per header, a slot line, then rows of 16 bytes prefixed with their hex offset,
// then a blank line. lspci reads it back with -F and prints machine-readable records with numeric
// ids.
TEST(PciLspci, HeadersDecodeAsLspciReadsThem) {
    if (!tmtest::HaveTool("lspci")) GTEST_SKIP() << "lspci (pciutils) is not installed";
    tmtest::TempDir dir;
    const std::vector<SMadeUp> headers = MakeHeaders();
    std::string dump;
    for (const SMadeUp& h : headers) {
        dump += h.slot + " Device\n";
        for (size_t row = 0; row < kPciHeaderSize; row += 16) {
            char line[64];
            std::snprintf(line, sizeof line, "%02zx:", row);
            dump += line;
            for (size_t i = 0; i < 16; ++i) {
                std::snprintf(line, sizeof line, " %02x", h.bytes[row + i]);
                dump += line;
            }
            dump += "\n";
        }
        dump += "\n";
    }
    const std::string file = dir.File("pci.dump");
    tmtest::WriteFileText(file, dump);
    std::string output;
    ASSERT_EQ(tmtest::RunCommand("lspci -F '" + file + "' -vmm -nn", &output), 0) << output;
    const auto records = ParseVmm(output);
    ASSERT_EQ(records.size(), headers.size()) << output;
    for (const SMadeUp& h : headers) {
        SCOPED_TRACE(h.slot);
        SPciHeader decoded;
        ASSERT_TRUE(DecodePciHeader(h.bytes.data(), h.bytes.size(), decoded));
        const auto& r = records.at(h.slot);
        EXPECT_EQ(Bracketed(r.at("Vendor")), decoded.vendorId);
        EXPECT_EQ(Bracketed(r.at("Device")), decoded.deviceId);
        // The -nn class number is base class then subclass, so {1, 6, 1} is expected as 0x0106.
        EXPECT_EQ(Bracketed(r.at("Class")), static_cast<unsigned>(decoded.baseClass << 8 | decoded.subClass));
        // lspci omits Rev and ProgIf when they are zero, so a missing key counts as 0.
        const unsigned rev = r.count("Rev") ? std::stoul(r.at("Rev"), nullptr, 16) : 0u;
        EXPECT_EQ(rev, decoded.revision);
        const unsigned progIf = r.count("ProgIf") ? std::stoul(r.at("ProgIf"), nullptr, 16) : 0u;
        EXPECT_EQ(progIf, decoded.progIf);
    }
}

}  // namespace
