// The decisions of virtual-machine detection that need no Windows: the
// hypervisor leaf, the baseboard rows, the 64-bit kind.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CCpuidSource;

enum EVMTypeBit : int32_t {
    kVMOther = 0,
    kVMVMware = 1,
    kVMVirtualPC = 2,
    kVMTerminalServer = 3,
    kVMRemoteControl = 4,
    kVMHyperV = 9,
};

// kWin64Other: a 64-bit Windows on a processor of none of the three
// (ARM64), which stores no platform name.
enum EWin64Kind : int32_t { kWin64None = 0, kWin64Itanium = 1, kWin64X64 = 2, kWin64Arch7 = 3, kWin64Other = 4 };

// The 12-character vendor signature of hypervisor leaf 40000000h.
std::string HypervisorSignature(const CCpuidSource& cpuid);
// True when a hypervisor is present and it is Microsoft's; another one is
// named in a debug line.
bool IsMicrosoftHypervisor(const CCpuidSource& cpuid);
// The Virtual PC probe opcode means something else on VIA processors.
bool MayRunVirtualPcProbe(const CCpuidSource& cpuid);

// The baseboard properties asked, in their order.
const std::vector<std::string>& BaseboardProperties();
// Rows of cells (BaseboardProperties() per row) of Win32_BaseBoard: true when
// a row's "Product" is "Virtual Machine". Logs every non-empty value it reads.
bool IsHyperVGuestBaseboard(const std::vector<std::string>& cells, int32_t rowCount);

int32_t Win64KindOfArchitecture(uint16_t architecture);

// What a 32-bit process learns about its system: whether it runs under
// WOW64 (IsWow64Process2 where the system has it, else IsWow64Process), the
// native machine IsWow64Process2 gave (an IMAGE_FILE_MACHINE value, 0 when
// it was not asked) and GetNativeSystemInfo's processor architecture.
struct SWow64Answer {
    bool wow64 = false;
    uint16_t nativeMachine = 0;
    uint16_t nativeArchitecture = 0;
};
// A WOW64 process runs on a 64-bit Windows whatever the processor: never
// kWin64None then.
int32_t Win64KindOfWow64Answer(const SWow64Answer& answer);
