/*
 * Probes for virtual machines and works out the 64-bit kind of the running Windows. The VMware and
 * Virtual PC probes each run one possibly faulting instruction under a CFaultGuard, so a fault
 * turns into false. Hyper-V is found by a CPUID check; VDetectVirtualMachine then queries WMI for
 * the baseboard to tell a guest from a host. VDetectVirtualMachine gathers every finding into one
 * CVMTypes set.
 */
#include "detect/cpu/win/VirtualMachineWin.h"

#include <windows.h>

#include "core/OSVersionInfo.h"
#include "core/ScanLogger.h"
#include "core/WmiQuery.h"
#include "detect/cpu/Cpuid.h"
#include "detect/cpu/VirtualMachine.h"
#include "detect/cpu/win/FaultGuard.h"
#include "detect/detector/win/DllBindings.h"
#include "detect/detector/win/HWWin32.h"

namespace {

constexpr uint32_t kVMwareMagic = 0x564D5868u;  // "VMXh"
constexpr uint16_t kVMwarePort = 0x5658u;
constexpr int kSmRemoteSession = 0x1000;
constexpr int kSmRemoteControl = 0x2001;

}  // namespace

bool IsVMwareGuest() {
    static const uint8_t kInEaxDx[] = {0xED};
    // The guarded bytes must be the very bytes the asm below emits, or the handler does not
    // recognize the fault and lets it propagate.
    CFaultGuard guard(kInEaxDx, sizeof kInEaxDx);
    if (!guard.IsArmed()) return false;
    uint32_t eax = kVMwareMagic, ebx = 0x3C6CF712u, ecx = 10, edx = kVMwarePort;
    __asm__ __volatile__("inl %%dx, %%eax" : "+a"(eax), "+b"(ebx), "+c"(ecx), "+d"(edx) : : "memory");
    // A fault means not a VMware guest; without one, the answer is true only when the magic value
    // comes back in ebx.
    return !guard.Faulted() && ebx == kVMwareMagic;
}

bool IsVirtualPcGuest() {
    // MayRunVirtualPcProbe gates the probe on CPUID before the instruction is attempted.
    if (!MayRunVirtualPcProbe(CHostCpuid())) return false;
    static const uint8_t kProbe[] = {0x0F, 0x3F, 0x07, 0x0B};
    CFaultGuard guard(kProbe, sizeof kProbe);
    if (!guard.IsArmed()) return false;
    uint32_t eax = 1, ebx = 0, ecx = 0, edx = 0;
    __asm__ __volatile__(".byte 0x0F, 0x3F, 0x07, 0x0B" : "+a"(eax), "+b"(ebx), "+c"(ecx), "+d"(edx) : : "memory");
    // Any completion without a fault counts as a Virtual PC guest; the register values are not
    // checked.
    return !guard.Faulted();
}

bool WinDetectHyperV() { return IsMicrosoftHypervisor(CHostCpuid()); }

int32_t WinGetWin64Architecture() {
    // Computed once by the lambda; every later call returns the cached kind.
    static const int32_t kind = [] {
        using NativeInfoFn = void(WINAPI*)(LPSYSTEM_INFO);
        const CDllBinding* kernel = GetKernel32Binding();
        auto nativeInfo = kernel ? kernel->Entry<NativeInfoFn>(kGetNativeSystemInfo) : nullptr;
#ifdef _WIN64
        // Not a WOW64 process, yet on a 64-bit system by construction.
        SYSTEM_INFO info{};
        if (nativeInfo) nativeInfo(&info);
        else GetSystemInfo(&info);
        const int32_t k = Win64KindOfArchitecture(info.wProcessorArchitecture);
        // An architecture that maps to kWin64None falls back to x64, because a 64-bit build only
        // runs on a 64-bit system.
        return k != kWin64None ? k : static_cast<int32_t>(kWin64X64);
#else
        using IsWow64Fn = BOOL(WINAPI*)(HANDLE, PBOOL);
        using IsWow64Fn2 = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
        SWow64Answer answer;
        // Newer systems say which machine they are; only it names an ARM64 host for sure.
        auto isWow64Two = reinterpret_cast<IsWow64Fn2>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process2")));
        USHORT processMachine = 0, nativeMachine = 0;
        // The native machine is kept whenever IsWow64Process2 succeeds, whether or not the process
        // is under WOW64.
        if (isWow64Two && isWow64Two(GetCurrentProcess(), &processMachine, &nativeMachine)) {
            answer.wow64 = processMachine != 0;  // IMAGE_FILE_MACHINE_UNKNOWN: not a WOW64 process
            answer.nativeMachine = nativeMachine;
        } else {
            auto isWow64 = kernel ? kernel->Entry<IsWow64Fn>(kIsWow64Process) : nullptr;
            BOOL wow64 = FALSE;
            // Falls back to IsWow64Process; if that entry is missing or the call fails, the
            // process counts as not WOW64.
            answer.wow64 = isWow64 && isWow64(GetCurrentProcess(), &wow64) && wow64;
        }
        if (answer.wow64 && nativeInfo) {
            SYSTEM_INFO info{};
            nativeInfo(&info);
            answer.nativeArchitecture = info.wProcessorArchitecture;
        }
        return Win64KindOfWow64Answer(answer);
#endif
    }();
    return kind;
}

CVMTypes CHWWin32::VDetectVirtualMachine() {
    const char* method = "CHWWin32::VDetectVirtualMachine";
    CVMTypes found;
    if (GetSystemMetrics(kSmRemoteSession) != 0) found.SetBit(kVMTerminalServer);
    if (GetOSVersionInfo()->m_MajorVersion >= 5 && GetSystemMetrics(kSmRemoteControl) != 0)
        found.SetBit(kVMRemoteControl);
    if (IsVMwareGuest()) found.SetBit(kVMVMware);
    if (IsVirtualPcGuest()) found.SetBit(kVMVirtualPC);
    if (WinDetectHyperV()) {
        CWmiQuery query("root\\CIMV2", "select * from Win32_BaseBoard", 10800, true);
        query.m_Properties = BaseboardProperties();
        const bool rows = query.Execute();
        // With no rows, or a baseboard that is not a Hyper-V guest's, the hypervisor is taken to
        // be this host and no bit is set.
        if (rows && IsHyperVGuestBaseboard(query.m_Cells, query.GetRowCount())) {
            LogDebug("%s: Hyper-V guest detected.", method);
            found.SetBit(kVMHyperV);
        } else {
            LogDebug("%s: Hyper-V host detected.", method);
        }
    }
    return found;
}
