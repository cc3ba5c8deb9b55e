/*
 * Checks the virtual-machine checks. IsMicrosoftHypervisor and HypervisorSignature read the
 * hypervisor bit of leaf 1 and the signature in leaf 40000000h, and log signatures that are not
 * Microsoft's. MayRunVirtualPcProbe turns down a VIA (CentaurHauls) processor.
 * IsHyperVGuestBaseboard scans baseboard rows of five text cells. The Win64 helpers map an
 * architecture code, or a WOW64 answer, to a kind of 64-bit Windows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ScanLogger.h"
#include "detect/cpu/CpuFixture.h"
#include "detect/cpu/VirtualMachine.h"

namespace {

// Starts from a real dump and replaces leaf 1 so that ECX bit 31 carries the present flag.
CRecordedCpuid Hypervisor(bool present, const char* signature) {
    CRecordedCpuid cpuid = LoadCpuDump("intel-core2-quad.txt");
    cpuid.Set(1, 0, {0x6FB, 0, present ? 0x80000000u : 0u, 0});
    // The 12 appended NULs let a signature shorter than 12 bytes, such as the 9-byte "KVMKVMKVM",
    // be read as three full words without going past its end.
    const std::string s = std::string(signature) + std::string(12, '\0');
    auto word = [&s](size_t at) {
        // Packs four bytes little-endian into one word. The cast to uint8_t first stops a byte of
        // 80h or above from sign-extending into the upper bits.
        return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) |
               static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(s[at + 3])) << 24;
    };
    // EAX gives 40000006h as the highest hypervisor leaf, and the signature fills EBX, ECX and EDX
    // in that order.
    cpuid.Set(0x40000000u, 0, {0x40000006u, word(0), word(4), word(8)});
    return cpuid;
}

TEST(VirtualMachine, HypervisorLeaf) {
    // Logging at debug level has to start before the calls so their messages land in the buffer.
    // It is stopped and turned off afterwards so later tests log nothing.
    SetLogLevel(kScanLogDebug);
    CScanLogger* logger = StartLogging(false);
    EXPECT_TRUE(IsMicrosoftHypervisor(Hypervisor(true, "Microsoft Hv")));
    EXPECT_FALSE(IsMicrosoftHypervisor(Hypervisor(false, "Microsoft Hv")));  // no hypervisor bit
    EXPECT_FALSE(IsMicrosoftHypervisor(Hypervisor(true, "KVMKVMKVM")));
    EXPECT_FALSE(IsMicrosoftHypervisor(CRecordedCpuid()));
    const CRecordedCpuid here = LoadCpuDump("amd-this-machine.txt");
    EXPECT_FALSE(IsMicrosoftHypervisor(here));
    // The signature is read even when it is not Microsoft's; here it includes its trailing space.
    EXPECT_EQ(HypervisorSignature(here), "bhyve bhyve ");
    const std::string log = logger->BufferedText();
    StopLogging();
    SetLogLevel(kScanLogOff);
    // Each logged line ends in \r\n. Only signatures that are not Microsoft's are logged, which
    // the last check confirms.
    EXPECT_NE(log.find("WinDetectHyperV: Non-Microsoft hypervisor detected: KVMKVMKVM\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Non-Microsoft hypervisor detected: bhyve bhyve \r\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("Microsoft Hv"), std::string::npos) << log;
}

TEST(VirtualMachine, VirtualPcProbeNeverOnVia) {
    CRecordedCpuid via;
    via.Set(0, 0, {1, 0x746E6543, 0x736C7561, 0x48727561});  // "Cent" "auls" "aurH"
    EXPECT_FALSE(MayRunVirtualPcProbe(via));
    EXPECT_TRUE(MayRunVirtualPcProbe(LoadCpuDump("intel-core2-quad.txt")));
}

TEST(VirtualMachine, BaseboardProductNamesTheGuest) {
    // Each row has five cells. The guest row is recognised by maker "Microsoft Corporation",
    // version "7.0" and product "virtual machine"; the row count passed in is the second argument.
    const std::vector<std::string> guest = {"Base Board", "Microsoft Corporation", "7.0", "", "virtual machine"};
    const std::vector<std::string> host = {"Base Board", "Maker", "1.0", "123", "Z590"};
    std::vector<std::string> both = host;
    both.insert(both.end(), guest.begin(), guest.end());
    EXPECT_TRUE(IsHyperVGuestBaseboard(guest, 1));
    EXPECT_FALSE(IsHyperVGuestBaseboard(host, 1));
    // With two rows, the guest row in second place is still found.
    EXPECT_TRUE(IsHyperVGuestBaseboard(both, 2));
    EXPECT_FALSE(IsHyperVGuestBaseboard(host, 5));  // rows past the cells read nothing
    EXPECT_FALSE(IsHyperVGuestBaseboard({}, 0));
}

TEST(VirtualMachine, Win64Kinds) {
    const struct {
        uint16_t architecture;
        int32_t kind;
    } cases[] = {{0, 0}, {6, 1}, {9, 2}, {7, 3}, {12, 0}, {0xFFFF, 0}};
    for (const auto& c : cases) EXPECT_EQ(Win64KindOfArchitecture(c.architecture), c.kind) << c.architecture;
}

// A 32-bit scanner under WOW64 is on a 64-bit Windows whatever the processor:
// on ARM64 the native architecture (12, or 0 as an x86 process may see it)
// names none of the three kinds, yet the driver must not be tried.
TEST(VirtualMachine, Wow64IsAlwaysASixtyFourBitWindows) {
    const struct {
        bool wow64;
        uint16_t nativeMachine, nativeArchitecture;
        int32_t kind;
    } cases[] = {
        {false, 0, 0, kWin64None},          {false, 0, 9, kWin64None},         // 32-bit Windows
        {true, 0, 9, kWin64X64},            {true, 0, 6, kWin64Itanium},       // IsWow64Process only
        {true, 0, 12, kWin64Other},         {true, 0, 0, kWin64Other},         // ARM64 without IsWow64Process2
        {true, 0x8664, 9, kWin64X64},       {true, 0xAA64, 0, kWin64Other},    // IsWow64Process2
        {true, 0xAA64, 9, kWin64Other},     {true, 0x0200, 6, kWin64Itanium},
    };
    // Without WOW64 the kind is always kWin64None. A nonzero nativeMachine decides over the
    // architecture, so 0xAA64 with architecture 9 is still kWin64Other; with nativeMachine 0 the
    // architecture decides, and 12 or 0 give kWin64Other.
    for (const auto& c : cases) {
        SWow64Answer answer;
        answer.wow64 = c.wow64;
        answer.nativeMachine = c.nativeMachine;
        answer.nativeArchitecture = c.nativeArchitecture;
        EXPECT_EQ(Win64KindOfWow64Answer(answer), c.kind)
            << c.wow64 << " " << std::hex << c.nativeMachine << " " << c.nativeArchitecture;
    }
}

}  // namespace
