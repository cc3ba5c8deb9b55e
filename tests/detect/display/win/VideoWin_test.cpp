// The video step under Wine: the screen's values, the adapter, and an EDID
// seeded in the monitor's registry key read through the display devices,
// the monitor-class device and its key.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/ScanLogger.h"
#include "detect/detector/FakeDetectorHost.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/display/EdidInfo.h"
#include "detect/display/win/EdidSourcesWin.h"
#include "detect/display/win/SeededDevices.h"
#include "detect/display/win/VideoAdapterWin.h"

namespace {

class VideoWin : public ::testing::Test {
protected:
    void SetUp() override {
        if (g_HwDefinitions.GetAll().GetCount() == 0) {
            ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
        }
        SetLogLevel(kScanLogDebug);
        StartLogging(false);
        ResetEdidList();
    }
    void TearDown() override {
        StopLogging();
        SetLogLevel(kScanLogOff);
        ResetEdidList();
    }
    std::string Text(int32_t id, int32_t instance = 0) const {
        const CHwIndex index = CHwIndex::Single(instance);
        return m_Store.GetValueText(id, &index);
    }

    CHwRoot m_Store;
    CFakeDetectorHost m_Host;
};

TEST_F(VideoWin, ScreenAndAdapter) {
    CHWWin32 detector(m_Store, nullptr, m_Host);
    m_Host.m_Switches.clear();
    ASSERT_EQ(detector.VDetectVideo(), 0);
    EXPECT_EQ(Text(0x1076), std::to_string(GetSystemMetrics(SM_CXSCREEN)));
    EXPECT_EQ(Text(0x1077), std::to_string(GetSystemMetrics(SM_CYSCREEN)));
    HDC dc = GetDC(nullptr);
    const int depth = GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(Text(0x1078), std::to_string(depth));
    if (depth == 32) {
        EXPECT_EQ(Text(0x13D8), "4294967296");
    }
    DISPLAY_DEVICEA primary{};
    EXPECT_FALSE(GetPrimaryDisplayKey(primary).empty());
    EXPECT_EQ(Text(0x13D6), primary.DeviceString);
    EXPECT_EQ(Text(0x1070), "VGA");
    EXPECT_EQ(m_Host.m_Switches, "SU");  // the adapter search runs as the system account
}

TEST_F(VideoWin, SeededEdidReachesTheStore) {
    tmtest::CSeededDevices seeded;
    ASSERT_FALSE(seeded.Monitors().empty());
    CHWWin32 detector(m_Store, nullptr, m_Host);
    ASSERT_EQ(detector.VDetectVideo(), 0);
    EXPECT_EQ(GetEdidText(0), tmtest::SeededEdid());
    EXPECT_EQ(GetEdidText(1), "");
    EXPECT_EQ(Text(0x1597), "TMD");
    EXPECT_EQ(Text(0x1599), "$00002601");
    EXPECT_EQ(Text(0x107A), "Seeded LCD");
    EXPECT_EQ(Text(0x159A), "TM-26-0001");
    EXPECT_EQ(Text(0x159C), "2020");
    EXPECT_EQ(Text(0x15A5), "300");
    EXPECT_EQ(Text(0x15A2), "148");
    const CEdidInfo edid(reinterpret_cast<const uint8_t*>(tmtest::SeededEdid().data()), 128);
    EXPECT_EQ(m_Store.GetInstanceCount(0x15AC), edid.GetModeCount());
    EXPECT_EQ(edid.GetModeCount(), 5);
}

TEST_F(VideoWin, NoEdidStoresNoMonitor) {
    CHWWin32 detector(m_Store, nullptr, m_Host);
    detector.GetDDCData(0);
    EXPECT_EQ(m_Store.GetInstanceCount(0x1597), 0);
}

}  // namespace
