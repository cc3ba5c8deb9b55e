// Counting packages, cores and logical processors from initial APIC ids, and
// walking the processors of an affinity mask.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

// The bits a value needs (0 for 0).
uint32_t BitsNeeded(uint32_t value);

// The fields of an initial APIC id, each masked in place (not shifted), so
// that package OR core names one core.
struct SApicFields {
    uint32_t smt = 0;
    uint32_t core = 0;
    uint32_t package = 0;
};
SApicFields SplitApicId(uint32_t apicId, uint32_t coresPerPackage, uint32_t logicalPerPackage);

struct SCpuCounts {
    uint32_t packages = 0;
    uint32_t cores = 0;
    uint32_t logical = 0;
};
// Logs one debug line per id.
SCpuCounts CountFromApicIds(const std::vector<uint32_t>& apicIds, uint32_t coresPerPackage,
                            uint32_t logicalPerPackage);

// Processor counts inside a virtual machine, whose APIC ids say little.
SCpuCounts CountInVirtualMachine(uint32_t count, uint32_t logicalPerPackage, uint32_t coresPerPackage);

// The package of the n-th logical processor (0-based) for the rated speed.
uint32_t PackageOfProcessor(uint32_t n, uint32_t count, uint32_t packages);

// Moves the calling thread over the processors of the process mask, lowest
// first. The walk visits each bit of the mask's width once, the top bit
// included, and restores the thread's earlier mask at its end.
class CCpuSwitcher {
public:
    // Sets the thread's mask; returns the previous one, 0 on failure.
    using SetAffinityFn = std::function<uint64_t(uint64_t mask)>;
    using YieldFn = std::function<void()>;
    using ErrorFn = std::function<uint32_t()>;

    CCpuSwitcher(uint64_t processMask, unsigned maskBits, SetAffinityFn setAffinity, YieldFn yield,
                 ErrorFn lastError);
    ~CCpuSwitcher();
    CCpuSwitcher(const CCpuSwitcher&) = delete;
    CCpuSwitcher& operator=(const CCpuSwitcher&) = delete;

    bool SwitchToNextCpu();
    uint64_t GetCurrentMask() const { return m_Current; }

private:
    void Restore();

    uint64_t m_ProcessMask;
    unsigned m_MaskBits;
    unsigned m_NextBit = 0;
    uint64_t m_Current = 0;
    uint64_t m_Previous = 0;
    bool m_Switched = false;
    SetAffinityFn m_SetAffinity;
    YieldFn m_Yield;
    ErrorFn m_LastError;
};
