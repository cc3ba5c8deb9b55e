// The peripherals step under Wine, in this process and through a whole
// scan: seeded MIDI, driver-description and modem keys reach the store and
// the scan file; Wine has no printers and no wave-out device.
#include <gtest/gtest.h>

#include <string>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/ScanLogger.h"
#include "detect/detector/FakeDetectorHost.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/devices/win/PeripheralsWin.h"
#include "detect/display/win/EdidSourcesWin.h"
#include "detect/display/win/SeededDevices.h"
#include "support/TestSupport.h"

namespace {

// Returns the text of the first element whose start tag is the name followed by a space, taken
// between that tag's > and the next <. It is empty when the element or either mark is missing.
std::string ElementText(const std::string& xml, const std::string& name) {
    const size_t start = xml.find("<" + name + " ");
    if (start == std::string::npos) return {};
    const size_t open = xml.find('>', start);
    const size_t close = xml.find('<', open);
    return open == std::string::npos || close == std::string::npos ? std::string() : xml.substr(open + 1, close - open - 1);
}

class PeripheralsWin : public ::testing::Test {
protected:
    void SetUp() override {
        if (g_HwDefinitions.GetAll().GetCount() == 0) {
            ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
        }
        // Debug logging is on for each test so that LogHasErrors and the log checks see the
        // detector's messages.
        SetLogLevel(kScanLogDebug);
        StartLogging(false);
    }
    void TearDown() override {
        StopLogging();
        SetLogLevel(kScanLogOff);
    }
    CHwRoot m_Store;
    CFakeDetectorHost m_Host;
};

TEST_F(PeripheralsWin, SeededMidiAndModemKeys) {
    {
        // The seeded keys exist only within this block; after it closes both names read empty
        // again, so the seeding is undone on destruction.
        tmtest::CSeededDevices seeded;
        EXPECT_EQ(GetMidiDeviceName(), "Tallymond Test Synth");
        EXPECT_EQ(GetModemName(0), "Tallymond Test Modem on COM3");
        // Only one modem is seeded, so index 1 gives an empty name.
        EXPECT_EQ(GetModemName(1), "");
        CHWWin32 detector(m_Store, nullptr, m_Host);
        // The MIDI name lands in 0x1447 and the modem name in 0x1445, at instance 0.
        ASSERT_EQ(detector.VDetectPeripherals(), 0);
        const CHwIndex first = CHwIndex::Single(0);
        EXPECT_EQ(m_Store.GetValueText(0x1447, &first), "Tallymond Test Synth");
        EXPECT_EQ(m_Store.GetValueText(0x1445, &first), "Tallymond Test Modem on COM3");
        EXPECT_EQ(m_Store.GetInstanceCount(0x1445), 1);
    }
    EXPECT_EQ(GetModemName(0), "");
    EXPECT_EQ(GetMidiDeviceName(), "");
}

TEST_F(PeripheralsWin, NoPrintersIsNoError) {
    CHWWin32 detector(m_Store, nullptr, m_Host);
    // Wine reports no printers, so nothing is stored at 0x1441 and the default name is empty, and
    // this must log no error.
    detector.DetectPrinters();
    EXPECT_EQ(m_Store.GetInstanceCount(0x1441), 0);
    EXPECT_EQ(GetDefaultPrinterName(), "");
    EXPECT_FALSE(LogHasErrors());
}

TEST(ScanFilePeripherals, SeededDevicesReachTheScanFile) {
    tmtest::CSeededDevices seeded;
    ASSERT_FALSE(seeded.Monitors().empty());
    tmtest::TempDir dir;
    const std::string base = dir.File("scan");
    // The scanner writes base.xsf as gzip-compressed XML, and base.log beside it.
    ASSERT_EQ(tmtest::RunScanner("-log:debug \"-l:" + base + "\""), 0u);
    const std::string xml = tmtest::ReadGzipText(base + ".xsf");
    ASSERT_FALSE(xml.empty());
    EXPECT_NE(ElementText(xml, "hwDisplayDesktopResolutionX"), "");
    EXPECT_NE(ElementText(xml, "hwDisplayGraphicsAdapterName"), "");
    EXPECT_EQ(ElementText(xml, "hwMonitorVendorCode"), "TMD");
    EXPECT_EQ(ElementText(xml, "hwMonitorName"), "Seeded LCD");
    EXPECT_EQ(ElementText(xml, "hwMonitorSerialNumber"), "TM-26-0001");
    EXPECT_EQ(ElementText(xml, "hwMonitorMaxVRefreshRate"), "300");
    EXPECT_EQ(ElementText(xml, "hwMonitorResolutionX"), "1024");  // the established timings come first, in table order
    EXPECT_EQ(ElementText(xml, "hwSoundCardName"), "Tallymond Test Synth");
    EXPECT_EQ(ElementText(xml, "hwModemName"), "Tallymond Test Modem on COM3");
    const std::string log = tmtest::ReadFileText(base + ".log");
    // The log must hold no detection error, and it must show the monitor-data step ran.
    EXPECT_EQ(log.find("Error in hardware detection"), std::string::npos) << log;
    EXPECT_NE(log.find("Get DDC Data"), std::string::npos) << log;
}

}  // namespace
