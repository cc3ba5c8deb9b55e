/*
 * Runs the hardware detector's table of steps one row at a time. RunDetectionStep looks up a row,
 * skips it when its test is switched off, and logs its caption. It then calls the step through
 * GuardedCall, so a thrown exception or a processor fault becomes a -1 result. The user context is
 * restored after each step, and a pause follows it. ExitScanVM compares the detected virtual
 * machines with the host's configured set.
 */
#include "detect/detector/HWDetect.h"

#include <exception>

#include "core/GuardedCall.h"
#include "core/MessageText.h"
#include "core/ScanLogger.h"
#include "core/ScanThrottle.h"
#include "core/StringRepository.h"

DriverPassFn g_pfnDriverPass = nullptr;

namespace {

// Tests of the rows (bits of CHardwareTests).
enum : int32_t {
    kTestBIOS = 0, kTestVideo = 2, kTestPorts = 3, kTestMouse = 4, kTestCPU = 6, kTestDisk = 8, kTestOS = 9,
    kTestMemory = 10, kTestASPI = 11, kTestNetwork = 12, kTestBus = 13, kTestPeripherals = 21, kTestUnix = 42,
};

// Indexed by row, with exactly kStepCount entries. The last row has no operation, so
// RunDetectionStep always skips it.
const CHWDetect::SStep kSteps[CHWDetect::kStepCount] = {
    {&CHWDetect::VDetectBIOS, kTestBIOS, 0x13AE, "VDetectBIOS"},                      // hwBiosData
    {&CHWDetect::VDetectVideo, kTestVideo, 0x13D5, "VDetectVideo"},                   // hwVideoData
    {&CHWDetect::VDetectPorts, kTestPorts, 0x142E, "VDetectPorts"},                   // hwPortData
    {&CHWDetect::VDetectMouse, kTestMouse, 0x13FD, "VDetectMouse"},                   // hwMouseData
    {&CHWDetect::VDetectDisk, kTestDisk, 0x1403, "VDetectDisk"},                      // hwDiskData
    {&CHWDetect::VDetectMemory, kTestMemory, 0x13AF, "VDetectMemory"},                // hwMemoryData
    {&CHWDetect::VDetectCPU, kTestCPU, 0x138A, "VDetectCPU"},                         // hwCPUData
    {&CHWDetect::VDetectOS, kTestOS, 0x13B4, "VDetectOS"},                            // hwOsData
    {&CHWDetect::VDetectNetwork, kTestNetwork, 0x13E7, "VDetectNetwork"},             // hwNetworkData
    {&CHWDetect::VDetectSCSI, kTestASPI, 0x1436, "VDetectSCSI"},                      // hwSCSIData
    {&CHWDetect::VDetectBus, kTestBus, 0x139F, "VDetectBus"},                         // hwBusData
    {&CHWDetect::VDetectPeripherals, kTestPeripherals, 0x143F, "VDetectPeripherals"}, // hwPeripheralData
    {nullptr, kTestUnix, 0, nullptr},                                                 // kept for the table's shape
};

}  // namespace

const CHWDetect::SStep* CHWDetect::GetStep(int32_t row) {
    return row >= 0 && row < kStepCount ? &kSteps[row] : nullptr;
}

CHWDetect::CHWDetect(CHwRoot& store, const COverrideRules* overrideRules, IDetectorHost& host)
    : m_Store(store), m_OverrideRules(overrideRules), m_Host(host), m_TagIndex(std::make_unique<CHwIndex>(1)) {}

CHWDetect::~CHWDetect() = default;

int32_t CHWDetect::IsTestSkipped(int32_t test) const {
    // Checked in the order configuration, command line, then the detector's own set; a test
    // switched off in several places reports the first.
    if (m_Host.GetConfigHwExclude().IsSet(test)) return kTestOffInConfiguration;
    if (m_Host.GetCmdLineHwExclude().IsSet(test)) return kTestOffOnCommandLine;
    if (m_OwnSkipped.IsSet(test)) return kTestOffInDetector;
    return kTestRuns;
}

int32_t CHWDetect::RunDetectionStep(int32_t row) {
    const SStep* step = GetStep(row);
    // A missing row, a row without an operation or a switched-off test all return 0, the same as a
    // step that succeeded.
    if (!step || !step->operation || IsTestSkipped(step->test) != kTestRuns) return 0;
    SetLogPrefix("   ");
    LogMessage("%s %s", GetMessageText("msg_scn_detecting").c_str(),
               g_StringRepository.GetString(step->captionId).c_str());
    SetLogPrefix("   - ");
    const int32_t result = CallStep(*step);
    if (result != 0) LogMsgError("msg_scn_err_hwdetect");
    // The pause follows failed steps too.
    CScanThrottle::Pause(kThrottleBetweenSteps);
    return result;
}

namespace {

struct SStepCall {
    CHWDetect* detector;
    CHWDetect::StepOperation operation;
    const char* name;
    int32_t result;
};

// An exception out of a step is that step's failure, not the run's end.
void RunStepCatching(void* arg) {
    auto* call = static_cast<SStepCall*>(arg);
    try {
        call->result = (call->detector->*call->operation)();
    } catch (const std::exception& e) {
        LogError("%s: exception in the step %s: %s", "CHWDetect::RunDetectionStep", call->name, e.what());
        call->result = -1;
    } catch (...) {
        LogError("%s: exception in the step %s", "CHWDetect::RunDetectionStep", call->name);
        call->result = -1;
    }
}

}  // namespace

// So is a processor fault inside a step that nothing in it handled. The jump
// back skips the step's scoped switches of the user context: the later steps
// read the user's data, so the context is put back as the step found it.
int32_t CHWDetect::CallStep(const SStep& step) {
    // Read before the step, so the context it started in can be restored however it ends.
    const bool impersonating = m_Host.IsImpersonatingUser();
    SStepCall call{this, step.operation, step.name, -1};
    SGuardedFault fault;
    // A false return is handled as a processor fault whose code and address are in fault.
    const bool completed = GuardedCall(&RunStepCatching, &call, &fault);
    PutBackUserContext(impersonating);
    if (!completed) {
        LogError("%s: exception %8.8lx at %8.8llx in the step %s", "CHWDetect::RunDetectionStep",
                 static_cast<unsigned long>(fault.code), static_cast<unsigned long long>(fault.address), step.name);
        return -1;
    }
    return call.result;
}

void CHWDetect::PutBackUserContext(bool impersonating) {
    // Switches only when the state differs. For example, impersonating before the step but in the
    // system context now calls SwitchUserContext(false) to go back to the user.
    if (m_Host.IsImpersonatingUser() != impersonating) m_Host.SwitchUserContext(!impersonating);
}

bool CHWDetect::ExitScanVM() {
    const char* method = "CHWDetect::ExitScanVM";
    const CVMTypes& configured = m_Host.GetExitScannerVMs();
    LogDebug("%s: configured VMs: %lu", method, static_cast<unsigned long>(configured.GetValue()));
    // An empty configured set skips detection entirely, so VDetectVirtualMachine runs only when
    // some kind could end the scan.
    if (configured.IsEmpty()) return false;
    CVMTypes detected = VDetectVirtualMachine();
    LogDebug("%s: detected VMs: %lu", method, static_cast<unsigned long>(detected.GetValue()));
    // For example, detected VMware and Hyper-V against a configured Hyper-V leaves Hyper-V, so the
    // scan exits.
    detected &= configured;
    return !detected.IsEmpty();
}

#ifndef _WIN32
// Outside Windows there is no detector, and callers get null.
CHWDetect* CreateHWDetect(CHwRoot&, const COverrideRules*, IDetectorHost&) { return nullptr; }
#endif
