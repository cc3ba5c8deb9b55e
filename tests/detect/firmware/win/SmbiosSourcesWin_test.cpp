// Windows' own SMBIOS sources in this process: Wine answers the firmware
// table 'RSMB' with a small made-up table; the BIOS step decodes it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwRoot.h"
#include "core/ScanLogger.h"
#include "detect/detector/FakeDetectorHost.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/firmware/BiosImage.h"
#include "detect/firmware/FirmwareSources.h"
#include "detect/firmware/SmbiosFixture.h"
#include "detect/firmware/SmbiosTable.h"
#include "detect/firmware/win/SmbiosSourcesWin.h"
#include "support/TestSupport.h"

namespace {

class SmbiosSourcesWin : public ::testing::Test {
protected:
    void SetUp() override {
        LoadDefinitionsOnce();
        ResetFirmwareSources();
    }
    void TearDown() override { ResetFirmwareSources(); }
};

std::vector<uint8_t> FirmwareTable() {
    const UINT n = GetSystemFirmwareTable(0x52534D42, 0, nullptr, 0);
    std::vector<uint8_t> block(n);
    if (n) block.resize(GetSystemFirmwareTable(0x52534D42, 0, block.data(), n));
    return block;
}

TEST_F(SmbiosSourcesWin, FirmwareTableBecomesTheDriverCopy) {
    const std::vector<uint8_t> block = FirmwareTable();
    ASSERT_GE(block.size(), 8u);
    // Kept for comparing with dmidecode natively (smbiosdump reads this form).
    tmtest::WriteFileBytes(std::string(TM_BINARY_DIR) + "/wine-rsmb.bin", block.data(), block.size());
    ASSERT_TRUE(ReadSmbiosFromFirmwareTable());
    ASSERT_TRUE(HasDriverSmbiosCopy());
    uint8_t entry[kSmbiosEntrySize];
    const uint8_t* table = g_pfnGetSmbiosTable(entry);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(entry[6], block[1]);
    EXPECT_EQ(entry[7], block[2]);
    EXPECT_EQ(entry[22] | (entry[23] << 8), static_cast<int>(block.size() - 8));
    CSmbiosTable smbios(entry + kSmbiosDmiOffset, table);
    EXPECT_FALSE(smbios.GetStructures().empty());
}

TEST_F(SmbiosSourcesWin, CheckLeavesAnAnsweringSourceAlone) {
    CSmbiosBuilder b;
    b.Add(1, 0x1, {1, 0, 0, 0}, {"Mine"}).End();
    std::vector<uint8_t> copy = b.Entry(2, 8);
    copy.insert(copy.end(), b.Table().begin(), b.Table().end());
    ASSERT_TRUE(SetHelperSmbiosCopy(copy.data(), copy.size()));
    CheckSmbiosSource();
    EXPECT_EQ(g_pfnGetSmbiosTable, &GetHelperSmbiosTable);
    ResetFirmwareSources();
    CheckSmbiosSource();
#ifdef _WIN64
    EXPECT_EQ(g_pfnGetSmbiosTable, &GetDriverSmbiosTable);  // Wine's 'RSMB'
#else
    // The 32-bit build asks WMI only, whose raw SMBIOS block Wine does not answer.
    EXPECT_EQ(g_pfnGetSmbiosTable, &FindSmbiosInBiosImage);
#endif
}

// Only the 64-bit build reads 'RSMB'; the 32-bit one gets no table from Wine.
#ifdef _WIN64
TEST_F(SmbiosSourcesWin, BiosStepStoresWinesTable) {
    SetLogLevel(kScanLogDebug);
    StartLogging(false);
    CHwRoot store;
    CFakeDetectorHost host;
    {
        CHWWin32 detector(store, nullptr, host);
        ASSERT_EQ(detector.VDetectBIOS(), 0);
    }
    StopLogging();
    SetLogLevel(kScanLogOff);
    const std::vector<uint8_t> block = FirmwareTable();
    ASSERT_GE(block.size(), 8u);
    EXPECT_EQ(ValueAt(store, 0x100A, -1), std::to_string(block[1]) + "." + std::to_string(block[2]));
    EXPECT_GT(store.GetInstanceCount(0x1461) + store.GetInstanceCount(0x146A), 0);
    EXPECT_FALSE(HasBiosImage());
    EXPECT_FALSE(store.HasData(0x1449));  // no image on 64-bit: nothing said about ACPI
}
#endif

}  // namespace
