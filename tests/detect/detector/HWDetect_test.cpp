#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/HwRoot.h"
#include "core/MessageText.h"
#include "core/ScanLogger.h"
#include "core/ScanThrottle.h"
#include "core/StringRepository.h"
#include "detect/detector/HWDetect.h"
#include "detect/detector/HwUtils.h"
#include "detect/detector/FakeDetectorHost.h"
#include "support/TestSupport.h"

namespace {

#ifdef _WIN32
void FaultNow() {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}
#endif

// Records which steps ran; a step's result comes from the table.
class CRecordingDetector : public CHWDetect {
public:
    using CHWDetect::CHWDetect;

    int32_t VDetectBIOS() override { return Ran(0); }
    int32_t VDetectVideo() override { return Ran(1); }
    int32_t VDetectPorts() override { return Ran(2); }
    int32_t VDetectMouse() override { return Ran(3); }
    int32_t VDetectDisk() override { return Ran(4); }
    int32_t VDetectMemory() override { return Ran(5); }
    int32_t VDetectCPU() override { return Ran(6); }
    int32_t VDetectOS() override { return Ran(7); }
    int32_t VDetectNetwork() override { return Ran(8); }
    int32_t VDetectSCSI() override { return Ran(9); }
    int32_t VDetectBus() override { return Ran(10); }
    int32_t VDetectPeripherals() override { return Ran(11); }
    CVMTypes VDetectVirtualMachine() override {
        ++m_VMCalls;
        return m_VMs;
    }

    int32_t Ran(int32_t row) {
        m_Ran.push_back(row);
        if (row == m_InsideRow && m_Inside) m_Inside();
        if (row == m_ThrowingRow) throw std::runtime_error("device went away");
#ifdef _WIN32
        if (row == m_FaultingRow) FaultNow();
#endif
        return row == m_FailingRow ? 17 : 0;
    }

    std::vector<int32_t> m_Ran;
    int32_t m_FailingRow = -1;
    int32_t m_ThrowingRow = -1;
    int32_t m_FaultingRow = -1;
    // Work of one row that runs before it ends as the fields above say.
    int32_t m_InsideRow = -1;
    std::function<void()> m_Inside;
    CVMTypes m_VMs;
    int32_t m_VMCalls = 0;
};

std::string Catalogue(const char* id) {
    if (std::string(id) == "msg_scn_detecting") return "detecting";
    if (std::string(id) == "msg_scn_err_hwdetect") return "Error in hardware detection: hardware data not available";
    return id;
}

int g_Sleeps = 0;

class DetectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetMessageTextProvider(Catalogue);
        g_StringRepository.SetString(0x13AE, "BIOS Data");
        g_StringRepository.SetString(0x138A, "CPU Data");
        m_Logger = StartLogging(false);
    }
    void TearDown() override {
        StopLogging();
        SetLogLevel(kScanLogOff);
        wxLog::SetLogLevel(10000);
        SetMessageTextProvider(nullptr);
        CScanThrottle::ResetSystemHooks();
        CScanThrottle::Init(0, false);
    }
    std::string Log() const { return m_Logger->BufferedText(); }

    CHwRoot m_Store;
    CFakeDetectorHost m_Host;
    CRecordingDetector m_Detector{m_Store, nullptr, m_Host};
    CScanLogger* m_Logger = nullptr;
};

TEST(DetectorSteps, TableRowsTestsAndCaptions) {
    const struct {
        int32_t test;
        int32_t caption;
    } expected[CHWDetect::kStepCount] = {{0, 0x13AE},  {2, 0x13D5},  {3, 0x142E},  {4, 0x13FD}, {8, 0x1403},
                                         {10, 0x13AF}, {6, 0x138A},  {9, 0x13B4},  {12, 0x13E7}, {11, 0x1436},
                                         {13, 0x139F}, {21, 0x143F}, {42, 0}};
    for (int32_t row = 0; row < CHWDetect::kStepCount; ++row) {
        const CHWDetect::SStep* step = CHWDetect::GetStep(row);
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->test, expected[row].test) << row;
        EXPECT_EQ(step->captionId, expected[row].caption) << row;
        EXPECT_EQ(step->operation == nullptr, row == 12) << row;
    }
    EXPECT_EQ(CHWDetect::GetStep(-1), nullptr);
    EXPECT_EQ(CHWDetect::GetStep(13), nullptr);
}

TEST_F(DetectorTest, TestStatesAskTheSetsInOrder) {
    const struct {
        bool config, cmdLine, own;
        int32_t state;
    } cases[] = {
        {false, false, false, 0}, {false, true, false, 1}, {true, false, false, 2},
        {true, true, false, 2},   {false, false, true, 3}, {false, true, true, 1},
        {true, true, true, 2},
    };
    for (const auto& c : cases) {
        CFakeDetectorHost host;
        CRecordingDetector detector(m_Store, nullptr, host);
        if (c.config) host.m_Config.SetBit(45);
        if (c.cmdLine) host.m_CmdLine.SetBit(45);
        if (c.own) detector.GetOwnSkippedTests().SetBit(45);
        EXPECT_EQ(detector.IsTestSkipped(45), c.state) << c.config << c.cmdLine << c.own;
        EXPECT_EQ(detector.IsTestSkipped(44), 0);
        EXPECT_EQ(detector.IsTestOn(45), c.state == 0);
    }
}

TEST_F(DetectorTest, RowsRunInOrderWithOneCaptionLineEach) {
    for (int32_t row = 0; row < CHWDetect::kStepCount; ++row) EXPECT_EQ(m_Detector.RunDetectionStep(row), 0);
    EXPECT_EQ(m_Detector.m_Ran, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    const std::string log = Log();
    EXPECT_NE(log.find("   detecting BIOS Data\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("   detecting CPU Data\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Error"), std::string::npos) << log;
}

TEST_F(DetectorTest, SkippedRowsAndRowTwelveAreSilent) {
    m_Host.m_Config.SetBit(6);    // CPU off in the configuration
    m_Host.m_CmdLine.SetBit(0);   // BIOS off on the command line
    m_Detector.GetOwnSkippedTests().SetBit(10);  // memory off in the detector
    const std::string before = Log();
    EXPECT_EQ(m_Detector.RunDetectionStep(6), 0);
    EXPECT_EQ(m_Detector.RunDetectionStep(0), 0);
    EXPECT_EQ(m_Detector.RunDetectionStep(5), 0);
    EXPECT_EQ(m_Detector.RunDetectionStep(12), 0);  // test 42 is on, but the row has no step
    EXPECT_EQ(m_Detector.RunDetectionStep(13), 0);
    EXPECT_EQ(m_Detector.RunDetectionStep(-1), 0);
    EXPECT_TRUE(m_Detector.m_Ran.empty());
    EXPECT_EQ(Log(), before);
}

TEST_F(DetectorTest, FailingStepLogsOneErrorAndStillPauses) {
    CScanThrottle::SystemHooks hooks{[] { return 0u; }, [](uint32_t) { ++g_Sleeps; }, [] { return false; }};
    CScanThrottle::SetSystemHooks(hooks);
    CScanThrottle::Init(3, false);
    g_Sleeps = 0;
    m_Detector.m_FailingRow = 5;
    EXPECT_EQ(m_Detector.RunDetectionStep(5), 17);
    EXPECT_EQ(g_Sleeps, 1);
    EXPECT_EQ(m_Detector.RunDetectionStep(6), 0);
    EXPECT_EQ(g_Sleeps, 2);
    const std::string log = Log();
    const size_t error = log.find("Error in hardware detection: hardware data not available");
    ASSERT_NE(error, std::string::npos) << log;
    EXPECT_EQ(log.find("Error in hardware detection", error + 1), std::string::npos) << log;
}

TEST_F(DetectorTest, ThrowingStepIsThatStepsFailureOnly) {
    m_Detector.m_ThrowingRow = 1;
    EXPECT_NE(m_Detector.RunDetectionStep(1), 0);
    EXPECT_EQ(m_Detector.RunDetectionStep(2), 0);
    EXPECT_EQ(m_Detector.m_Ran, (std::vector<int32_t>{1, 2}));
    const std::string log = Log();
    EXPECT_NE(log.find("Error in hardware detection"), std::string::npos) << log;
    // The error names the step and what it threw.
    EXPECT_NE(log.find("Error: CHWDetect::RunDetectionStep: exception in the step "), std::string::npos) << log;
    EXPECT_NE(log.find(": device went away\r\n"), std::string::npos) << log;
}

// A step that switches the user context and does not switch back (an
// exception, a fault, an oversight) leaves the later steps the context it found.
TEST_F(DetectorTest, AStepLeavesTheUserContextAsItFoundIt) {
    const struct {
        bool impersonating;  // when the step begins
        bool throws;
        const char* switches;
    } cases[] = {
        {true, false, "SU"},
        {true, true, "SU"},
        {false, false, "US"},
        {false, true, "US"},
    };
    for (const auto& c : cases) {
        CFakeDetectorHost host;
        host.m_Impersonating = c.impersonating;
        CRecordingDetector detector(m_Store, nullptr, host);
        detector.m_InsideRow = 7;
        detector.m_Inside = [&host, &c] { host.SwitchUserContext(c.impersonating); };
        if (c.throws) detector.m_ThrowingRow = 7;
        EXPECT_EQ(detector.RunDetectionStep(7) != 0, c.throws);
        EXPECT_EQ(host.m_Impersonating, c.impersonating) << c.switches;
        EXPECT_EQ(host.m_Switches, c.switches);
    }
}

#ifdef _WIN32
// The jump out of a faulting step skips the switch back at the end of the
// scope; the step guard puts the context back and names the step and the
// exception in an error line.
TEST_F(DetectorTest, AFaultBetweenAContextSwitchPairPutsTheUserContextBack) {
    m_Detector.m_InsideRow = 1;
    m_Detector.m_Inside = [this] {
        CSystemContextScope system(m_Host);
        FaultNow();
    };
    EXPECT_EQ(m_Detector.RunDetectionStep(1), -1);
    EXPECT_TRUE(m_Host.m_Impersonating);
    EXPECT_EQ(m_Host.m_Switches, "SU");
    EXPECT_EQ(m_Detector.RunDetectionStep(6), 0);
    EXPECT_EQ(m_Host.m_Switches, "SU");
    EXPECT_EQ(m_Detector.m_Ran, (std::vector<int32_t>{1, 6}));
    const std::string log = Log();
    const size_t start = log.find("   - Error: CHWDetect::RunDetectionStep: exception c0000005 at ");
    ASSERT_NE(start, std::string::npos) << log;
    const std::string line = log.substr(start, log.find("\r\n", start) - start);
    EXPECT_NE(line.find(" in the step VDetectVideo"), std::string::npos) << line;
}

// Every message line reaches the run-status sink while the logger holds its
// lock; a fault there must not leave the lock to the main thread, or the
// console-control and worker threads would wait for it for ever.
TEST_F(DetectorTest, AFaultInsideTheLoggerLeavesItFreeForOtherThreads) {
    bool armed = false;
    m_Logger->SetStatusSink([&armed](const std::string&) {
        if (!armed) return;
        armed = false;
        FaultNow();
    });
    m_Detector.m_InsideRow = 6;
    m_Detector.m_Inside = [&armed] {
        armed = true;
        LogMessage("one processor");
    };
    EXPECT_EQ(m_Detector.RunDetectionStep(6), -1);
    ASSERT_TRUE(tmtest::FreeForAnotherThread(m_Logger->Mutex()));  // else the thread below would wait for ever
    std::thread([] { LogMessage("from another thread"); }).join();
    const std::string log = Log();
    EXPECT_NE(log.find("exception c0000005 at "), std::string::npos) << log;
    EXPECT_NE(log.find("in the step VDetectCPU"), std::string::npos) << log;
    EXPECT_NE(log.find("from another thread"), std::string::npos) << log;
}

// A bad argument to a debug line faults while the line is formatted, before
// the logger swaps in the debug prefix: the lines after it keep the step's.
TEST_F(DetectorTest, AFaultingLogArgumentLeavesTheLoggerAsItWas) {
    SetLogLevel(kScanLogDebug);
    m_Detector.m_InsideRow = 6;
    m_Detector.m_Inside = [] { LogDebug("%s: %s", "CHWWin32::VDetectCPU", reinterpret_cast<const char*>(16)); };
    EXPECT_EQ(m_Detector.RunDetectionStep(6), -1);
    EXPECT_TRUE(tmtest::FreeForAnotherThread(m_Logger->Mutex()));
    const std::string log = Log();
    EXPECT_NE(log.find("   - Error: CHWDetect::RunDetectionStep: exception c0000005"), std::string::npos) << log;
}

// An access violation inside a step is reported like any failure and the
// run goes on.
TEST_F(DetectorTest, FaultingStepIsThatStepsFailureOnly) {
    m_Detector.m_FaultingRow = 0;
    EXPECT_NE(m_Detector.RunDetectionStep(0), 0);
    EXPECT_EQ(m_Detector.RunDetectionStep(6), 0);
    EXPECT_EQ(m_Detector.m_Ran, (std::vector<int32_t>{0, 6}));
    const std::string log = Log();
    const size_t error = log.find("Error in hardware detection: hardware data not available");
    ASSERT_NE(error, std::string::npos) << log;
    EXPECT_LT(error, log.find("CPU Data")) << log;
    EXPECT_NE(log.find("detecting CPU Data"), std::string::npos) << log;
}
#endif

TEST_F(DetectorTest, ExitScanVM) {
    const struct {
        std::vector<int32_t> configured, detected;
        bool exit;
        int32_t calls;
    } cases[] = {
        {{}, {1, 3}, false, 0},       // nothing configured: never detects
        {{1, 9}, {3}, false, 1},      // another kind does not stop the scan
        {{3}, {3}, true, 1},          // a remote session with "Windows Terminal Server" configured
        {{2, 9}, {1, 9}, true, 1},
        {{10}, {}, false, 1},
    };
    for (const auto& c : cases) {
        CFakeDetectorHost host;
        CRecordingDetector detector(m_Store, nullptr, host);
        for (int32_t bit : c.configured) host.m_ExitVMs.SetBit(bit);
        for (int32_t bit : c.detected) detector.m_VMs.SetBit(bit);
        EXPECT_EQ(detector.ExitScanVM(), c.exit);
        EXPECT_EQ(detector.m_VMCalls, c.calls);
    }
}

TEST(HwUtils, InterfaceTypeNames) {
    const struct {
        uint32_t type;
        const char* name;
    } cases[] = {
        {1, "Other"}, {6, "Ethernet CSMA/CD"}, {24, "Software Loopback"}, {71, "IEEE 802.11 Radio LAN"},
        {132, "Coffee Pot"}, {211, "Voice E&M Feature Group D"}, {244, "3GPP2 WWAN"}, {0, "Other"},
        {245, "Other"}, {0xFFFFFFFFu, "Other"},
    };
    for (const auto& c : cases) EXPECT_STREQ(CHwUtils::GetIfType(c.type), c.name) << c.type;
}

}  // namespace
