// The Windows detector: every detection step for Windows. Its constructor
// runs the driver pass and the drive pre-scan before the scan machine asks
// about virtual machines.
#pragma once
#include <cstdint>
#include <memory>

#include "detect/cpu/CpuRecord.h"
#include "detect/detector/HWDetect.h"

class CDiskStep;
class CHwIndex;

class CHWWin32 : public CHWDetect {
public:
    CHWWin32(CHwRoot& store, const COverrideRules* overrideRules, IDetectorHost& host);
    ~CHWWin32() override;

    // Steps whose areas are not built yet store nothing and succeed.
    int32_t VDetectBIOS() override { return 0; }
    int32_t VDetectVideo() override { return 0; }
    int32_t VDetectPorts() override { return 0; }
    int32_t VDetectMouse() override { return 0; }
    int32_t VDetectDisk() override;
    int32_t VDetectMemory() override;
    int32_t VDetectCPU() override;
    int32_t VDetectOS() override { return 0; }
    int32_t VDetectNetwork() override { return 0; }
    int32_t VDetectSCSI() override;
    int32_t VDetectBus() override { return 0; }
    CVMTypes VDetectVirtualMachine() override;

    // Identifies the processor the thread runs on and stores its values.
    void GetCPU_FPUPM(const CHwIndex& cpu, bool coprocessor, bool& tscUsable, SCpuRecord& record);
    void StoreCpuInfo(const CHwIndex& cpu, const SCpuRecord& record);

    // Drives and volumes: the step's state lives as long as the detector.
    CDiskStep& GetDiskStep();
    void PreScanVolumes();

private:
    void RunDriverPass();

    std::unique_ptr<CDiskStep> m_DiskStep;
};
