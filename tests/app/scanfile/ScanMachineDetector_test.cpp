// The scan machine's detector: made with the run conditions, reached by the
// hardware steps, asked about virtual machines.
#include <gtest/gtest.h>

#include "app/config/ScanCmdLine.h"
#include "app/config/ScanConfiguration.h"
#include "app/run/RunStateChannel.h"
#include "app/scanfile/ScanMachine.h"
#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwRoot.h"
#include "detect/detector/HWDetect.h"

namespace {

constexpr int32_t kIdCPUVendor = 0x1390;
constexpr int32_t kRowCPU = 6;

struct DetectorFixture : ::testing::Test {
    void SetUp() override {
        if (g_HwDefinitions.GetAll().GetCount() == 0) {
            ASSERT_TRUE(CDataFile().ReadHwDefinitions(std::string(TM_SOURCE_DIR) + "/scanner/core/data/vscandef.txt"));
        }
        CRunStateChannel::DeleteInstance();
    }
    CQSEScanCmdLine cmdLine{{"tallymond"}};
    CScanConfiguration config;
};

TEST_F(DetectorFixture, RunConditionsMakeThePlatformDetector) {
    CScanMachine machine(cmdLine, config);
    EXPECT_EQ(machine.GetDetector(), nullptr);
    EXPECT_EQ(machine.CheckRunConditions(), 0);  // nothing configured to stop for
#ifdef _WIN32
    ASSERT_NE(machine.GetDetector(), nullptr);
    config.m_HwExcludeCmdLine.SetBit(6);  // "-excl:" switches the CPU test off
    EXPECT_EQ(machine.RunDetectionStep(kRowCPU), 0);
    EXPECT_FALSE(machine.GetHwRoot().HasData(kIdCPUVendor));
    config.m_HwExcludeCmdLine.ClearBit(6);
    config.m_CollectData.ClearBit(kCollectHardware);
    EXPECT_EQ(machine.RunDetectionStep(kRowCPU), 0);
    EXPECT_FALSE(machine.GetHwRoot().HasData(kIdCPUVendor));
    config.m_CollectData.SetBit(kCollectHardware);
    EXPECT_EQ(machine.RunDetectionStep(kRowCPU), 0);
    EXPECT_TRUE(machine.GetHwRoot().HasData(kIdCPUVendor));
#else
    EXPECT_EQ(machine.GetDetector(), nullptr);  // no platform detector here
    EXPECT_EQ(machine.RunDetectionStep(kRowCPU), 0);
#endif
}

TEST_F(DetectorFixture, VirtualMachineExitGivesTwenty) {
    CScanMachine machine(cmdLine, config);
    machine.m_ExitScanVM = [] { return true; };
    EXPECT_EQ(machine.CheckRunConditions(), 20);
    // Kinds this machine is not: the detector lets the scan go on.
    CScanMachine other(cmdLine, config);
    config.m_ExitScannerVMs.SetBit(1);  // "VMware"
    config.m_ExitScannerVMs.SetBit(2);  // "Virtual PC"
    EXPECT_EQ(other.CheckRunConditions(), 0);
    config.m_ExitScannerVMs.ClearAll();
}

}  // namespace
