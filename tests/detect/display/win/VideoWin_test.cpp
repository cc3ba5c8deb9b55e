// The video step under Wine: the screen's values, the adapter, and an EDID
// seeded in the monitor's registry key read through the display devices,
// the monitor-class device and its key.
#include <gtest/gtest.h>

#include <windows.h>
#include <d3d9.h>

#include <string>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/Parameters.h"
#include "core/ScanLogger.h"
#include "core/win/LogCapture.h"
#include "core/win/WmiFakeRows.h"
#include "detect/detector/FakeDetectorHost.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/display/EdidInfo.h"
#include "detect/display/win/EdidSourcesWin.h"
#include "detect/display/win/SeededDevices.h"
#include "detect/display/win/VideoAdapterWin.h"

namespace {

class VideoWin : public ::testing::Test {
protected:
    // The definitions are read once per process. Debug logging is started, and the EDID list is
    // cleared, so a test does not see EDIDs gathered by an earlier one.
    void SetUp() override {
        if (g_HwDefinitions.GetAll().GetCount() == 0) {
            ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
        }
        SetLogLevel(kScanLogDebug);
        StartLogging(false);
        ResetEdidList();
    }
    // Logging is stopped and the EDID list cleared again, leaving no EDIDs from this test for the
    // next one.
    void TearDown() override {
        StopLogging();
        SetLogLevel(kScanLogOff);
        ResetEdidList();
    }
    // Reads a value at a one-level index with the given instance, 0 by default.
    std::string Text(int32_t id, int32_t instance = 0) const {
        const CHwIndex index = CHwIndex::Single(instance);
        return m_Store.GetValueText(id, &index);
    }

    CHwRoot m_Store;
    CFakeDetectorHost m_Host;
};

TEST_F(VideoWin, ScreenAndAdapter) {
    CHWWin32 detector(m_Store, nullptr, m_Host);
    // The switches are cleared so the final check sees only what this detection records.
    m_Host.m_Switches.clear();
    ASSERT_EQ(detector.VDetectVideo(), 0);
    EXPECT_EQ(Text(0x1076), std::to_string(GetSystemMetrics(SM_CXSCREEN)));
    EXPECT_EQ(Text(0x1077), std::to_string(GetSystemMetrics(SM_CYSCREEN)));
    HDC dc = GetDC(nullptr);
    // Colour depth is planes times bits per pixel. The stored depth must equal this product.
    const int depth = GetDeviceCaps(dc, PLANES) * GetDeviceCaps(dc, BITSPIXEL);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(Text(0x1078), std::to_string(depth));
    // The colour count is checked only at 32 bits, where 2^32 is expected.
    if (depth == 32) {
        EXPECT_EQ(Text(0x13D8), "4294967296");
    }
    DISPLAY_DEVICEA primary{};
    // GetPrimaryDisplayKey fills primary as well as returning a key. Its DeviceString is the
    // adapter text expected in the store.
    EXPECT_FALSE(GetPrimaryDisplayKey(primary).empty());
    EXPECT_EQ(Text(0x13D6), primary.DeviceString);
    EXPECT_EQ(Text(0x1070), "VGA");
    EXPECT_EQ(m_Host.m_Switches, "SU");  // the adapter search runs as the system account
}

TEST_F(VideoWin, SeededEdidReachesTheStore) {
    // Seeding must happen before detection runs. The constructor writes the EDID that detection
    // reads, and the destructor removes it at the end of the test.
    tmtest::CSeededDevices seeded;
    ASSERT_FALSE(seeded.Monitors().empty());
    CHWWin32 detector(m_Store, nullptr, m_Host);
    ASSERT_EQ(detector.VDetectVideo(), 0);
    // Entry 0 of the EDID list must be the seeded block byte for byte, and entry 1 must read
    // empty.
    EXPECT_EQ(GetEdidText(0), tmtest::SeededEdid());
    EXPECT_EQ(GetEdidText(1), "");
    EXPECT_EQ(Text(0x1597), "TMD");
    EXPECT_EQ(Text(0x1599), "$00002601");
    EXPECT_EQ(Text(0x107A), "Seeded LCD");
    EXPECT_EQ(Text(0x159A), "TM-26-0001");
    EXPECT_EQ(Text(0x159C), "2020");
    EXPECT_EQ(Text(0x15A5), "300");
    EXPECT_EQ(Text(0x15A2), "148");
    // The stored mode count is cross-checked against CEdidInfo parsing the same 128 bytes, and it
    // is pinned at five.
    const CEdidInfo edid(reinterpret_cast<const uint8_t*>(tmtest::SeededEdid().data()), 128);
    EXPECT_EQ(m_Store.GetInstanceCount(0x15AC), edid.GetModeCount());
    EXPECT_EQ(edid.GetModeCount(), 5);
}

// The readiness bits against the display modes and Direct3D asked here
// directly: bit 0 no 32-bit mode, bit 1 no Direct3D 9, bit 2 no pixel
// shader 2.0. The project's headless prefix offers 32-bit modes and
// Direct3D 9, but no hardware device with its caps: bit 2 alone.
TEST_F(VideoWin, VistaReadinessFollowsModesAndDirect3D) {
    bool mode32 = false;
    DEVMODEA mode{};
    mode.dmSize = sizeof mode;
    // The scan stops at the first 32-bit mode, or when EnumDisplaySettingsA returns false after
    // the last mode.
    for (DWORD i = 0; !mode32 && EnumDisplaySettingsA(nullptr, i, &mode); ++i) mode32 = mode.dmBitsPerPel == 32;
    using CreateFn = IDirect3D9*(WINAPI*)(UINT);
    // d3d9.dll is loaded at run time and Direct3DCreate9 looked up. A missing library or entry
    // leaves create null, which sets bit 1.
    HMODULE library = LoadLibraryA("d3d9.dll");
    const auto create =
        library ? reinterpret_cast<CreateFn>(reinterpret_cast<void*>(GetProcAddress(library, "Direct3DCreate9"))) : nullptr;
    IDirect3D9* d3d = create ? create(D3D_SDK_VERSION) : nullptr;
    DWORD shader = 0;
    // This takes the highest pixel shader version across all adapters' hardware device caps. A
    // failed GetDeviceCaps leaves shader unchanged, so with no caps it stays 0.
    for (UINT i = 0; d3d && i < d3d->GetAdapterCount(); ++i) {
        D3DCAPS9 caps{};
        if (SUCCEEDED(d3d->GetDeviceCaps(i, D3DDEVTYPE_HAL, &caps)) && caps.PixelShaderVersion > shader)
            shader = caps.PixelShaderVersion;
    }
    if (d3d) d3d->Release();
    // For example, with a 32-bit mode and Direct3D present but shader 0, expected is 0 | 0 | 4 =
    // 4.
    const uint64_t expected = (mode32 ? 0 : 1) | (create ? 0 : 2) | (shader >= D3DPS_VERSION(2, 0) ? 0 : 4);

    CHWWin32 detector(m_Store, nullptr, m_Host);
    detector.CheckVistaReadiness();
    CParameters stored;
    // A value is stored only when some bit is set, so has must equal expected != 0.
    const bool has = m_Store.GetValue(0x17CF, nullptr, stored);
    EXPECT_EQ(has, expected != 0);
    if (has) {
        EXPECT_EQ(stored.GetBitmap(), expected);
    }
    // What this prefix answers.
    EXPECT_TRUE(mode32);
    EXPECT_NE(create, nullptr);
    EXPECT_EQ(expected, 4u);
    EXPECT_EQ(m_Store.GetValueText(0x17CF, nullptr), "Pixel Shader 2.0 is not supported in hardware") << stored.GetBitmap();
}

TEST_F(VideoWin, NoEdidStoresNoMonitor) {
    CHWWin32 detector(m_Store, nullptr, m_Host);
    // With the EDID list cleared in SetUp, GetDDCData(0) finds no EDID and stores no monitor
    // instance.
    detector.GetDDCData(0);
    EXPECT_EQ(m_Store.GetInstanceCount(0x1597), 0);
}

// The WMI fallback of the EDID list: a failed query is told from one without
// monitors, and a listed monitor's EDID comes from its device key.
TEST(EdidFromWmi, FailureNoRowsAndAListedMonitor) {
    using wmitest::CWmiStandIn;
    tmtest::CSeededDevices seeded;
    ASSERT_FALSE(seeded.Monitors().empty());
    const std::wstring monitor(seeded.Monitors()[0].begin(), seeded.Monitors()[0].end());
    const std::string kFailed =
        "GetEDIDsFromWMI: failed to query Win32_PnPEntity where service is monitor through WMI.";
    const std::string kNone =
        "GetEDIDsFromWMI: no data were found when query Win32_PnPEntity where service is monitor through WMI.";
    const struct {
        const char* what;
        CWmiStandIn::Answer answer;
        std::vector<std::string> lines, absent;
        size_t edids;
    } cases[] = {
        {"no namespace", CWmiStandIn::RealFailure(), {kFailed}, {"Monitor count", kNone}, 0},
        {"no rows", CWmiStandIn::RealEmpty(), {"GetEDIDsFromWMI, Monitor count is 0", kNone}, {kFailed}, 0},
        {"one monitor and an empty id",
         CWmiStandIn::Rows({{{L"PNPDeviceID", wmitest::TextCell(monitor.c_str())}}, {{L"PNPDeviceID", wmitest::TextCell(L"")}}}),
         {"GetEDIDsFromWMI, Monitor count is 2"}, {kFailed, kNone}, 1},
    };
    for (const auto& c : cases) {
        CLogCapture log;
        CWmiStandIn standIn(c.answer);
        std::vector<std::string> list;
        // The empty id row still counts toward the monitor count of 2 but yields no EDID. Only the
        // seeded monitor's row produces the one entry.
        GetEDIDsFromWMI(list);
        ASSERT_EQ(list.size(), c.edids) << c.what;
        if (c.edids) {
            EXPECT_EQ(list[0], tmtest::SeededEdid());
        }
        for (const std::string& line : c.lines)
            EXPECT_NE(log.Text().find(line), std::string::npos) << c.what << ": " << log.Text();
        for (const std::string& line : c.absent)
            EXPECT_EQ(log.Text().find(line), std::string::npos) << c.what << ": " << log.Text();
    }
}

}  // namespace
