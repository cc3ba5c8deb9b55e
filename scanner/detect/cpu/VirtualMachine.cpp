/*
 * Decides virtual-machine facts from data Windows would supply: the hypervisor leaf of CPUID, rows
 * of baseboard properties, and WOW64 answers mapped to a 64-bit Windows kind. Each function takes
 * its inputs as arguments, so any CPUID source or prepared rows serve.
 */
#include "detect/cpu/VirtualMachine.h"

#include <cctype>

#include "core/ScanLogger.h"
#include "core/TextHelpers.h"
#include "detect/cpu/Cpuid.h"

namespace {

constexpr uint32_t kLeafHypervisor = 0x40000000u;
constexpr uint32_t kHypervisorPresent = 0x80000000u;  // leaf 1 ECX bit 31

// A signature as text for a log line: up to the first NUL, unprintable bytes as '?'.
std::string Printable(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\0') break;
        out += std::isprint(static_cast<unsigned char>(c)) ? c : '?';
    }
    return out;
}

}  // namespace

std::string HypervisorSignature(const CCpuidSource& cpuid) {
    const SCpuidRegs r = cpuid.Query(kLeafHypervisor);
    return CpuidText(r.ebx, r.ecx, r.edx);
}

bool IsMicrosoftHypervisor(const CCpuidSource& cpuid) {
    // Leaf 0 EAX is the highest standard leaf. Below 1, leaf 1 cannot be read.
    if (!cpuid.IsAvailable() || cpuid.Query(0).eax < 1) return false;
    // With bit 31 clear, leaf 40000000h is not consulted.
    if ((cpuid.Query(1).ecx & kHypervisorPresent) == 0) return false;
    // The comparison covers all twelve bytes, so the signature must fill them exactly.
    const std::string signature = HypervisorSignature(cpuid);
    if (signature == "Microsoft Hv") return true;
    LogDebug("%s: Non-Microsoft hypervisor detected: %s", "WinDetectHyperV", Printable(signature).c_str());
    return false;
}

bool MayRunVirtualPcProbe(const CCpuidSource& cpuid) {
    // Without CPUID the probe is allowed.
    if (!cpuid.IsAvailable()) return true;
    const SCpuidRegs r = cpuid.Query(0);
    // The vendor order of leaf 0 is EBX, EDX, ECX.
    return CpuidText(r.ebx, r.edx, r.ecx) != "CentaurHauls";
}

const std::vector<std::string>& BaseboardProperties() {
    static const std::vector<std::string> kProperties = {"Caption", "Manufacturer", "Version", "SerialNumber",
                                                         "Product"};
    return kProperties;
}

bool IsHyperVGuestBaseboard(const std::vector<std::string>& cells, int32_t rowCount) {
    const std::vector<std::string>& names = BaseboardProperties();
    const size_t width = names.size();
    bool guest = false;
    for (int32_t row = 0; row < rowCount; ++row) {
        for (size_t p = 0; p < width; ++p) {
            // Cells are row-major, five per row. A short vector leaves the later cells out.
            const size_t cell = static_cast<size_t>(row) * width + p;
            if (cell >= cells.size() || cells[cell].empty()) continue;
            LogDebug("%s: win32_BaseBoard's %s = %s", "CHWWin32::VDetectVirtualMachine", names[p].c_str(),
                     cells[cell].c_str());
            if (names[p] == "Product" && EqualNoCase(cells[cell], "Virtual Machine")) {
                guest = true;
                // This ends only the current row; later rows are still read and logged.
                break;  // the rest of the row is not needed
            }
        }
    }
    return guest;
}

int32_t Win64KindOfWow64Answer(const SWow64Answer& answer) {
    if (!answer.wow64) return kWin64None;
    switch (answer.nativeMachine) {
        case 0x8664: return kWin64X64;      // IMAGE_FILE_MACHINE_AMD64
        case 0x0200: return kWin64Itanium;  // IMAGE_FILE_MACHINE_IA64
        // A value of 0 means IsWow64Process2 was not asked, so the processor architecture decides.
        case 0: break;
        default: return kWin64Other;
    }
    const int32_t kind = Win64KindOfArchitecture(answer.nativeArchitecture);
    // An unknown architecture still gives kWin64Other, since WOW64 implies a 64-bit Windows.
    return kind != kWin64None ? kind : static_cast<int32_t>(kWin64Other);
}

int32_t Win64KindOfArchitecture(uint16_t architecture) {
    switch (architecture) {
        case 6: return kWin64Itanium;
        case 9: return kWin64X64;
        case 7: return kWin64Arch7;
        default: return kWin64None;
    }
}
