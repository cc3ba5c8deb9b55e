// The Windows detector: every detection step for Windows. Its constructor
// runs the driver pass and the drive pre-scan before the scan machine asks
// about virtual machines.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "detect/cpu/CpuRecord.h"
#include "detect/detector/HWDetect.h"

class CDiskStep;
class CHwIndex;

// Installed application's product code (its Uninstall subkey) -> its instance.
using CAppInfoHash = std::unordered_map<std::string, int32_t>;

class CHWWin32 : public CHWDetect {
public:
    CHWWin32(CHwRoot& store, const COverrideRules* overrideRules, IDetectorHost& host);
    ~CHWWin32() override;

    int32_t VDetectBIOS() override;
    int32_t VDetectPorts() override;
    int32_t VDetectMouse() override;
    int32_t VDetectDisk() override;
    int32_t VDetectMemory() override;
    int32_t VDetectCPU() override;
    int32_t VDetectOS() override;
    int32_t VDetectNetwork() override;
    int32_t VDetectSCSI() override;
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

    // The driver pass (32-bit Windows only; nothing when driverPath is empty)
    // and the 16-bit helper, the BIOS image's fallback.
    void DoDriverPass(const std::string& driverPath, bool keston, bool bios, bool optionRoms);
    void RunHelperProgram(const std::string& helperPath, bool optionRoms, bool smbios);

    // Drives and volumes: the step's state lives as long as the detector.
    CDiskStep& GetDiskStep();
    void PreScanVolumes();

    // Sub-steps of the operating-system step; each stores nothing until built.
    // Installed applications (pass 0: the program's own registry view, 1: the
    // 64-bit view), updates and WMI software features; clusters.
    void DetectInstalledApps(CHwIndex& index, CAppInfoHash& apps, int32_t pass);
    void DetectWMISoftwareFeatures();
    void PerformClusterDetection();
    // Database products found in files, stored as installed applications.
    void DetectOracleProducts(CHwIndex& index, CAppInfoHash& apps);
    // Other management agents' identifiers.
    void DetectSmsIdentifiers();
    void DetectLanDeskId();
    // Services and drivers the service manager knows.
    void DetectServices();
    // Default programs, startup entries, shortcuts and special folders.
    void DetectWebBrowser();
    void DetectMailClient();
    void DetectStartupApps();
    void DetectShortcuts();

private:
    void RunDriverPass();
    // True when this system loads the driver (32-bit Windows only).
    bool RunDriverPassWithDriver();

    std::unique_ptr<CDiskStep> m_DiskStep;
};
