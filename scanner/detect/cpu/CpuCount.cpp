/*
 * Derives processor counts from initial APIC ids. Each id is split into thread, core and package
 * fields whose widths come from the per-package counts, and distinct cores and packages are then
 * counted. Separate fallbacks give counts inside a virtual machine and a package number per
 * processor. CCpuSwitcher moves a thread over the process's processors through injected affinity,
 * yield and error functions. It keeps the mask from before the walk and restores it when the walk
 * ends or the switcher is destroyed.
 */
#include "detect/cpu/CpuCount.h"

#include <algorithm>
#include <set>

#include "core/ScanLogger.h"

namespace {

// Width 32 or more is handled apart, because shifting a 32-bit 1 by 32 is undefined.
uint32_t LowMask(uint32_t width) { return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1u; }

}  // namespace

// Counts shifts until the value is zero; for example, 5 (101b) needs 3 bits.
uint32_t BitsNeeded(uint32_t value) {
    uint32_t bits = 0;
    for (; value != 0; value >>= 1) ++bits;
    return bits;
}

SApicFields SplitApicId(uint32_t apicId, uint32_t coresPerPackage, uint32_t logicalPerPackage) {
    // A processor may report fewer logical processors than cores (or none):
    // then there is one thread per core.
    const uint32_t cores = std::max<uint32_t>(coresPerPackage, 1);
    const uint32_t threadsPerCore = std::max<uint32_t>(logicalPerPackage / cores, 1);
    // A field holding 0..n-1 needs BitsNeeded(n-1) bits. Two threads per core give BitsNeeded(1) =
    // 1 bit, and four cores give BitsNeeded(3) = 2 bits.
    const uint32_t smtWidth = BitsNeeded(threadsPerCore - 1);
    const uint32_t coreWidth = BitsNeeded(cores - 1);
    // The package field starts past the wider of two widths: all logical processors of a package,
    // or the thread and core fields together. Example with 4 cores and 8 logical: the shift is
    // max(3, 1+2) = 3. Id 0x0D (1101b) then gives smt 1, core 4 (0100b) and package 8 (1000b).
    const uint32_t packageShift = std::max(BitsNeeded(std::max<uint32_t>(logicalPerPackage, 1) - 1),
                                           smtWidth + coreWidth);
    SApicFields f;
    f.smt = apicId & LowMask(smtWidth);
    f.core = apicId & LowMask(smtWidth + coreWidth) & ~LowMask(smtWidth);
    f.package = apicId & ~LowMask(packageShift);
    return f;
}

SCpuCounts CountFromApicIds(const std::vector<uint32_t>& apicIds, uint32_t coresPerPackage,
                            uint32_t logicalPerPackage) {
    std::set<uint32_t> cores, packages;
    SCpuCounts counts;
    for (uint32_t apic : apicIds) {
        const SApicFields f = SplitApicId(apic, coresPerPackage, logicalPerPackage);
        LogDebug("%s: APIC_ID = %d   SMT_ID = %d   CORE_ID = %d   PKG_ID = %d ", "CIntelCPUCount::GetCPUCount",
                 static_cast<int>(apic), static_cast<int>(f.smt), static_cast<int>(f.core),
                 static_cast<int>(f.package));
        // The fields stay in place, so package OR core differs for every core in every package,
        // and the set counts distinct cores.
        cores.insert(f.package | f.core);
        packages.insert(f.package);
        ++counts.logical;
    }
    counts.cores = static_cast<uint32_t>(cores.size());
    counts.packages = static_cast<uint32_t>(packages.size());
    return counts;
}

SCpuCounts CountInVirtualMachine(uint32_t count, uint32_t logicalPerPackage, uint32_t coresPerPackage) {
    SCpuCounts c;
    c.logical = count;
    // Example: 8 processors with 4 logical per package give 2 packages. A per-package count of 0
    // or 1 gives one package per processor. At least 1 package is kept, even for a count of 0.
    c.packages = logicalPerPackage > 1 ? count / logicalPerPackage : count;
    c.packages = std::max<uint32_t>(c.packages, 1);
    // The 64-bit product cannot overflow, and the core count is capped at the processor count.
    const uint64_t cores = uint64_t{coresPerPackage} * c.packages;
    c.cores = static_cast<uint32_t>(std::min<uint64_t>(cores, count));
    return c;
}

uint32_t PackageOfProcessor(uint32_t n, uint32_t count, uint32_t packages) {
    // No packages counted, or more than processors: one package per processor.
    if (packages == 0 || packages > count) return n;
    // Example: 8 processors in 2 packages means 4 per package, so processor 5 is in package 1.
    return n / (count / packages);
}

CCpuSwitcher::CCpuSwitcher(uint64_t processMask, unsigned maskBits, SetAffinityFn setAffinity, YieldFn yield,
                           ErrorFn lastError)
    : m_ProcessMask(processMask),
      m_MaskBits(std::min(maskBits, 64u)),
      m_SetAffinity(std::move(setAffinity)),
      m_Yield(std::move(yield)),
      m_LastError(std::move(lastError)) {}

CCpuSwitcher::~CCpuSwitcher() { Restore(); }

bool CCpuSwitcher::SwitchToNextCpu() {
    while (m_NextBit < m_MaskBits) {
        // m_NextBit advances before the bit is tested, so a skipped or failed bit is never tried
        // again on a later call.
        const uint64_t bit = uint64_t{1} << m_NextBit++;
        if ((m_ProcessMask & bit) == 0) continue;
        const uint64_t previous = m_SetAffinity(bit);
        if (previous != 0) {
            // Only the first success keeps the previous mask: that is the thread's mask before the
            // walk. Later previous masks are ones the switcher set itself.
            if (!m_Switched) m_Previous = previous;
            m_Switched = true;
            m_Current = bit;
            m_Yield();
            return true;
        }
        LogDebug("%s: SetThreadAffinityMask( GetCurrentThread(), m_dwAffinityMask ) failed. m_dwAffinityMask: %ld, "
                 "error code: %ld",
                 "CCpuSwitcher::SwitchToNextCpu", static_cast<long>(bit), static_cast<long>(m_LastError()));
    }
    // The bits are used up, so the earlier mask is restored and false returned. Later calls also
    // return false, because m_NextBit stays at the end.
    Restore();
    return false;
}

void CCpuSwitcher::Restore() {
    // Restores only after a switch, so destruction after a finished walk does not set the mask a
    // second time.
    if (!m_Switched) return;
    m_SetAffinity(m_Previous);
    m_Switched = false;
    m_Yield();
}
