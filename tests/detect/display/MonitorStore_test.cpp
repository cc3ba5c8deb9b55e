// Monitors into the data store, and the monitor device a display device names.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "detect/display/MonitorStore.h"

namespace {

// Builds a 128-byte block as a string. It has a fixed header, timing bytes, a range descriptor at
// offset 72, and a name descriptor at offset 90 whose text is copied from offset 95. Passing false
// for validChecksum makes the checksum byte one too high.
std::string Block(const char* name, uint8_t product, bool validChecksum = true) {
    std::array<uint8_t, 128> b{};
    const uint8_t head[] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0x04, 0x43, product, 0x12, 0x53, 0x8F, 0x00, 0x85,
                            0xFF, 25, 1, 4, 0xA5, 52, 29, 0xFF, 0x0A};
    std::memcpy(b.data(), head, sizeof head);
    b[35] = 0x20;                                        // 640x480@60
    for (int i = 38; i < 54; ++i) b[i] = 1;
    b[38] = 0xD1, b[39] = 0xC0;                          // 1920x1080@60
    b[54] = 0x02, b[55] = 0x3A, b[71] = 0x1E;            // 148.5 MHz
    const uint8_t range[] = {0, 0, 0, 0xFD, 0x0A, 48, 0x2D, 30, 0x0F, 60};
    std::memcpy(b.data() + 72, range, sizeof range);
    const uint8_t tag[] = {0, 0, 0, 0xFC, 0};
    std::memcpy(b.data() + 90, tag, sizeof tag);
    // A name is cut to 13 characters. A shorter name leaves zero bytes after it, because the array
    // starts zero-filled.
    std::memcpy(b.data() + 95, name, std::min<size_t>(13, std::strlen(name)));
    uint8_t sum = 0;
    // The last byte makes all 128 bytes sum to zero modulo 256. For example, if the first 127
    // bytes sum to 0x37, b[127] is 0xC9, or 0xCA when the checksum is meant to be bad.
    for (int i = 0; i < 127; ++i) sum = static_cast<uint8_t>(sum + b[i]);
    b[127] = static_cast<uint8_t>(-sum + (validChecksum ? 0 : 1));
    // The string is built from iterators so that embedded zero bytes are kept.
    return std::string(b.begin(), b.end());
}

class MonitorStore : public ::testing::Test {
protected:
    void SetUp() override {
        // The global definition table outlives each test. Only the first SetUp in the process
        // reads the file; later ones see a non-zero count and skip it.
        if (g_HwDefinitions.GetAll().GetCount() == 0) {
            ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
        }
    }
    // Level i+1 of the index gets levels[i]. So {0, 1} sets level 1 to 0 and level 2 to 1, which
    // reaches the second value of a per-mode field for the monitor at instance 0.
    std::string Text(int32_t id, std::vector<int32_t> levels) const {
        CHwIndex index(static_cast<int32_t>(levels.size()));
        for (size_t i = 0; i < levels.size(); ++i) index.SetAt(static_cast<int32_t>(i + 1), levels[i]);
        return m_Store.GetValueText(id, &index);
    }
    // gtest builds a new fixture for each test, so each test starts with an empty store.
    CHwRoot m_Store;
};

TEST_F(MonitorStore, ValuesOfOneMonitor) {
    const std::vector<std::string> blocks = {Block("Alpha", 1)};
    // The source returns an empty string past the last block, and the test relies on that to end
    // the list. StoreMonitors returns the number of monitors it stored.
    EXPECT_EQ(StoreMonitors(m_Store, 0, [&](int32_t n) { return n < 1 ? blocks[n] : std::string(); }), 1);
    EXPECT_EQ(Text(0x1597, {0}), "ABC");
    EXPECT_EQ(Text(0x107A, {0}), "Alpha");
    EXPECT_EQ(Text(0x159A, {0}), "2231406419");   // unsigned, not negative
    EXPECT_EQ(Text(0x159B, {0}), "");             // week 255 of EDID 1.4: a model year
    EXPECT_EQ(Text(0x159C, {0}), "2015");
    EXPECT_EQ(Text(0x159F, {0}), "");             // gamma 255: none
    EXPECT_EQ(Text(0x15A2, {0}), "148");
    EXPECT_EQ(Text(0x15A5, {0}), "300");          // 45 + 255
    EXPECT_EQ(Text(0x15A7, {0}), "270");          // 15 + 255
    EXPECT_EQ(Text(0x15A3, {0}), "600");
    EXPECT_EQ(Text(0x15AC, {0, 0}), "640");
    EXPECT_EQ(Text(0x15AC, {0, 1}), "1920");
    EXPECT_EQ(Text(0x15AD, {0, 1}), "1080");
    // The block carries two modes, one 640 wide and one 1920 wide, so the per-mode field has two
    // instances.
    EXPECT_EQ(m_Store.GetInstanceCount(0x15AC), 2);
}

TEST_F(MonitorStore, RepeatedBlockEndsTheListAndBadChecksumsStillCount) {
    const std::vector<std::string> blocks = {Block("One", 1), Block("Two", 2, false), Block("Two", 2, false),
                                             Block("Four", 4)};
    auto source = [&](int32_t n) { return n < 4 ? blocks[n] : std::string(); };
    // Blocks 1 and 2 are identical, so storing stops at the repeat. Two monitors land at instances
    // 3 and 4, counted from the start instance 3. Block 3 is never reached, and the bad checksum
    // of block 1 does not keep "Two" out.
    EXPECT_EQ(StoreMonitors(m_Store, 3, source), 2);
    EXPECT_EQ(Text(0x107A, {3}), "One");
    EXPECT_EQ(Text(0x107A, {4}), "Two");
    // Empty text at instance 5 shows that no third monitor was stored.
    EXPECT_EQ(Text(0x107A, {5}), "");
    // A short block reads as zero-padded and ends nothing early.
    CHwRoot other;
    // Cut to 40 bytes, the block keeps its header but loses the name descriptor at offset 90. The
    // vendor still reads, while the name comes out empty.
    const std::string shortBlock = Block("Short", 7).substr(0, 40);
    EXPECT_EQ(StoreMonitors(other, 0, [&](int32_t n) { return n == 0 ? shortBlock : std::string(); }), 1);
    // CHwIndex::Single(0) is a one-level index at instance 0, the same address the fixture's
    // Text({0}) builds.
    const CHwIndex first = CHwIndex::Single(0);
    EXPECT_EQ(other.GetValueText(0x1597, &first), "ABC");
    EXPECT_EQ(other.GetValueText(0x107A, &first), "");
}

TEST(MonitorDevice, ThreePassesFromExactToModel) {
    const std::vector<SMonitorDevice> devices = {
        {"MONITOR\\ABC0001", "{4d36e96e-e325-11ce-bfc1-08002be10318}\\0000", true},
        {"MONITOR\\DEF0002", "{4d36e96e-e325-11ce-bfc1-08002be10318}\\0001", true},
        {"MONITOR\\DEF0002", "Generic PnP Monitor", true},
        {"MONITOR\\XYZ", "", false},
    };
    // The model and the key part after it both match index 1, so it wins even though index 2 has
    // the same model.
    EXPECT_EQ(FindMonitorDevice(devices, "MONITOR\\DEF0002\\{4d36e96e-e325-11ce-bfc1-08002be10318}\\0001", "x"), 1);
    // No entry matches the key part. The third argument equals the second field of index 2, which
    // picks index 2 over index 1.
    EXPECT_EQ(FindMonitorDevice(devices, "MONITOR\\DEF0002\\{other}\\0009", "Generic PnP Monitor"), 2);
    // Only the model matches here, so the first device with that model, index 0, is picked.
    EXPECT_EQ(FindMonitorDevice(devices, "MONITOR\\ABC0001\\{other}\\0009", "x"), 0);
    EXPECT_EQ(FindMonitorDevice(devices, "MONITOR\\ABC00011\\{x}", "x"), -1);  // a longer model is another model
    EXPECT_EQ(FindMonitorDevice(devices, "MONITOR\\XYZ\\{x}", "x"), -1);       // unreadable devices are passed over
}

}  // namespace
