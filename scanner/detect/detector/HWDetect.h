// The hardware detector: thirteen detection steps, each switched off by a
// hardware test, run with progress lines and a pacing pause, and the answer
// whether the scan must stop on a virtual machine of a configured kind.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/HardwareTests.h"
#include "core/HwIndex.h"
#include "core/VMTypes.h"
#include "detect/detector/DetectorHost.h"
#include "detect/software/SoftwareIdTags.h"

class CHwRoot;
class COverrideRules;

// Test states of IsTestSkipped; only kTestRuns lets a test run.
enum ETestState : int32_t {
    kTestRuns = 0,
    kTestOffOnCommandLine = 1,
    kTestOffInConfiguration = 2,
    kTestOffInDetector = 3,
};

class CHWDetect {
public:
    static constexpr int32_t kStepCount = 13;
    using StepOperation = int32_t (CHWDetect::*)();
    struct SStep {
        StepOperation operation;  // null: the row never runs
        int32_t test;             // bit of CHardwareTests
        int32_t captionId;        // definition whose caption names the step; 0 for none
        const char* name;         // the operation's name, for error lines
    };
    // The row's entry; null outside 0..kStepCount-1.
    static const SStep* GetStep(int32_t row);

    CHWDetect(CHwRoot& store, const COverrideRules* overrideRules, IDetectorHost& host);
    virtual ~CHWDetect();
    CHWDetect(const CHWDetect&) = delete;
    CHWDetect& operator=(const CHWDetect&) = delete;

    virtual int32_t VDetectBIOS() = 0;
    virtual int32_t VDetectVideo() = 0;
    virtual int32_t VDetectPorts() = 0;
    virtual int32_t VDetectMouse() = 0;
    virtual int32_t VDetectDisk() = 0;
    virtual int32_t VDetectMemory() = 0;
    virtual int32_t VDetectCPU() = 0;
    virtual int32_t VDetectOS() = 0;
    virtual int32_t VDetectNetwork() = 0;
    virtual int32_t VDetectSCSI() = 0;
    virtual int32_t VDetectBus() = 0;
    virtual int32_t VDetectPeripherals() { return 0; }
    virtual CVMTypes VDetectVirtualMachine() { return CVMTypes(); }
    // The host's addresses as numeric texts, loopback ones left out; false
    // when the host does not resolve.
    virtual bool FindPrimaryIP(const std::string& host, std::vector<std::string>& addresses);

    int32_t IsTestSkipped(int32_t test) const;
    bool IsTestOn(int32_t test) const { return IsTestSkipped(test) == kTestRuns; }
    // The step's result, 0 when it did not run; a step that throws or faults
    // fails, and the user context is put back as the step found it.
    int32_t RunDetectionStep(int32_t row);
    bool ExitScanVM();
    // Marks one IPv4 address of the network group "Primary": by the DNS
    // names of the addresses, else by what the host name resolves to.
    void AssignPrimaryNIC();
    bool AssignPrimaryIPFromDNS();

    CHwRoot& GetStore() { return m_Store; }
    const COverrideRules* GetOverrideRules() const { return m_OverrideRules; }
    IDetectorHost& GetHost() { return m_Host; }
    CHardwareTests& GetOwnSkippedTests() { return m_OwnSkipped; }
    CHwIndex& GetTagIndex() { return *m_TagIndex; }
    std::set<std::string>& GetInstallLocations() { return m_InstallLocations; }
    CTagFileList& GetProcessedTagFiles() { return m_ProcessedTagFiles; }

private:
    int32_t CallStep(const SStep& step);
    void PutBackUserContext(bool impersonating);

    CHardwareTests m_OwnSkipped;
    CHwRoot& m_Store;
    const COverrideRules* m_OverrideRules;
    IDetectorHost& m_Host;
    std::unique_ptr<CHwIndex> m_TagIndex;
    std::set<std::string> m_InstallLocations;
    CTagFileList m_ProcessedTagFiles;
};

// The platform's detector, owned by the caller; null where none exists
// (outside Windows) or when it cannot be allocated.
CHWDetect* CreateHWDetect(CHwRoot& store, const COverrideRules* overrideRules, IDetectorHost& host);

// Work of another detection area that the Windows detector's constructor
// calls; it does nothing until its area installs it.
using DriverPassFn = void (*)(CHWDetect& detector, const std::string& driverFile, bool kestonAssetTag, bool bios,
                              bool biosExtensions, bool smbios);
extern DriverPassFn g_pfnDriverPass;
