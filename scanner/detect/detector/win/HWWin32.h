// The Windows detector: every detection step for Windows. Its constructor
// runs the driver pass and the drive pre-scan before the scan machine asks
// about virtual machines.
#pragma once
#include <cstdint>

#include "detect/cpu/CpuRecord.h"
#include "detect/detector/HWDetect.h"

class CHwIndex;

class CHWWin32 : public CHWDetect {
public:
    CHWWin32(CHwRoot& store, const COverrideRules* overrideRules, IDetectorHost& host);
    ~CHWWin32() override;

    // Steps whose areas are not built yet store nothing and succeed.
    int32_t VDetectBIOS() override;
    int32_t VDetectPorts() override;
    int32_t VDetectMouse() override;
    int32_t VDetectDisk() override { return 0; }
    int32_t VDetectMemory() override;
    int32_t VDetectCPU() override;
    int32_t VDetectOS() override { return 0; }
    int32_t VDetectNetwork() override;
    int32_t VDetectSCSI() override { return 0; }
    int32_t VDetectBus() override;
    CVMTypes VDetectVirtualMachine() override;
    // Video, monitors and peripherals.
    int32_t VDetectVideo() override;
    int32_t VDetectPeripherals() override;
    void GetDDCData(int32_t base);
    void CheckVistaReadiness();
    void DetectPrinters();
    void GetSoundCard();
    void GetModems();

    // Identifies the processor the thread runs on and stores its values.
    void GetCPU_FPUPM(const CHwIndex& cpu, bool coprocessor, bool& tscUsable, SCpuRecord& record);
    void StoreCpuInfo(const CHwIndex& cpu, const SCpuRecord& record);

    // The USB part of the bus step.
    void GetUSBDevices();

private:
    void RunDriverPass();
    void RunDriverPassWithDriver();
};
