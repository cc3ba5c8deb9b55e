/*
 * Tests how a filled CDriverPassStore is handed over to the process-wide firmware sources.
 * HandOverDriverPassStore moves the PCI and EISA records into the object that GetDriverPassRecords
 * returns. It puts the BIOS image into the global image, and the SMBIOS copy and OEM strings
 * behind g_pfnGetSmbiosTable and g_pfnGetOemAssetStrings. Those targets are globals, so the
 * fixture clears them before and after each test. The last test checks SmbiosCopyHasAssetTag on
 * raw copies.
 */
#include "detect/firmware/DriverPassHandOver.h"

#include <gtest/gtest.h>

#include <cstring>

#include "detect/buses/DriverPassRecords.h"
#include "detect/firmware/BiosImage.h"
#include "detect/firmware/DriverPassStore.h"
#include "detect/firmware/FirmwareSources.h"
#include "detect/firmware/SmbiosFixture.h"

namespace {

struct DriverPassHandOverTest : ::testing::Test {
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // Clears all three global targets; the handed-over records are dropped by passing nullptr.
    static void Reset() {
        ResetFirmwareSources();
        FreeBiosImage();
        SetDriverPassRecords(nullptr);
    }

    // Builds a copy in the form the store holds: the 32-byte entry record for version 2.7,
    // followed directly by the table it announces.
    static std::vector<uint8_t> Copy(const CSmbiosBuilder& b) {
        std::vector<uint8_t> copy = b.Entry(2, 7);
        copy.insert(copy.end(), b.Table().begin(), b.Table().end());
        return copy;
    }
    CDriverPassStore store;
};

TEST_F(DriverPassHandOverTest, WhatThePassReadReachesTheStepsSources) {
    const std::vector<uint8_t> pci(3 * CDriverPassStore::kPciRecordSize, 0x11);
    store.AppendPciRecords(pci.data(), pci.size());
    const std::vector<uint8_t> eisa(CDriverPassStore::kEisaRecordSize, 0x22);
    store.AppendEisaRecords(eisa.data(), eisa.size());
    const uint8_t rom[] = {'R', 'O', 'M'};
    // Image offset 0x30000 is where segment F000h begins, so 0x3FFF5 is F000h:FFF5h, the address
    // read back below.
    ASSERT_TRUE(store.CopyToBiosImage(0x30000 + 0xFFF5, rom, sizeof rom));
    CSmbiosBuilder b;
    b.Add(1, 0x1, {1, 2, 3, 4}, {"Maker", "Model", "1.0", "SERIAL-1"}).End();
    // Marked as the driver's copy, so the handover serves it through the driver source.
    store.SetSmbiosCopy(Copy(b), ESmbiosCopySource::kDriver);
    store.SetKestonString(0, "KESTON-1");

    HandOverDriverPassStore(store);

    EXPECT_EQ(GetDriverPassRecords().GetPciHeaderCount(), 3u);
    EXPECT_EQ(GetDriverPassRecords().GetEisaRecordCount(), 1u);
    EXPECT_EQ(GetDriverPassRecords().GetPciHeader(2), std::vector<uint8_t>(CDriverPassStore::kPciRecordSize, 0x11));
    ASSERT_TRUE(HasBiosImage());
    const uint8_t* date = GetBiosImagePointer(0xF000, 0xFFF5, 3);
    ASSERT_NE(date, nullptr);
    EXPECT_EQ(std::memcmp(date, rom, sizeof rom), 0);
    uint8_t entry[kSmbiosEntrySize] = {};
    // Non-null because the handed-over driver copy now backs the SMBIOS getter.
    EXPECT_NE(g_pfnGetSmbiosTable(entry), nullptr);
    char strings[kOemAssetStringsSize] = {};
    g_pfnGetOemAssetStrings(strings);
    EXPECT_STREQ(strings, "KESTON-1");
}

// An empty store changes nothing: no image, no records, and the SMBIOS getter still answers null.
TEST_F(DriverPassHandOverTest, NothingReadLeavesTheDefaults) {
    HandOverDriverPassStore(store);
    EXPECT_FALSE(HasBiosImage());
    EXPECT_EQ(GetDriverPassRecords().GetPciHeaderCount(), 0u);
    uint8_t entry[kSmbiosEntrySize] = {};
    EXPECT_EQ(g_pfnGetSmbiosTable(entry), nullptr);
}

// A copy marked as the helper's goes to the helper source, not the driver one.
TEST_F(DriverPassHandOverTest, TheHelpersSmbiosCopyIsServedAsTheHelpers) {
    CSmbiosBuilder b;
    b.Add(1, 0x1, {1, 2, 3, 4}, {"Maker", "Model", "1.0", "SERIAL-1"}).End();
    store.SetSmbiosCopy(Copy(b), ESmbiosCopySource::kHelper);
    HandOverDriverPassStore(store);
    EXPECT_FALSE(HasDriverSmbiosCopy());
    uint8_t entry[kSmbiosEntrySize] = {};
    EXPECT_NE(GetHelperSmbiosTable(entry), nullptr);
}

TEST_F(DriverPassHandOverTest, AssetTagAnswerNeedsTheWholeAnnouncedTable) {
    CSmbiosBuilder tagged;
    // In a type 3 body, the byte at structure offset 8 is the asset tag string number, here 4,
    // naming "ASSET-7".
    tagged.Add(3, 0x2, {1, 3, 2, 3, 4}, {"Maker", "V", "CH-SERIAL", "ASSET-7"}).End();
    CSmbiosBuilder untagged;
    untagged.Add(0, 0x1, {1, 2, 0, 0}, {"Vendor", "1.0"}).End();
    std::vector<uint8_t> cut = Copy(tagged);
    // Dropping 4 bytes leaves the table shorter than the entry announces, so even the tagged table
    // gives no answer.
    cut.resize(cut.size() - 4);
    struct SCase {
        const char* name;
        std::vector<uint8_t> copy;
        bool tag;
    } cases[] = {
        {"tagged", Copy(tagged), true},
        {"untagged", Copy(untagged), false},
        {"shorter than announced", cut, false},
        {"no entry", {1, 2, 3}, false},
    };
    for (const SCase& c : cases) EXPECT_EQ(SmbiosCopyHasAssetTag(c.copy), c.tag) << c.name;
}

}  // namespace
