/*
 * Runs the Windows CPU step. VDetectCPU reads CPUID once for the first processor, counts packages
 * and cores, and measures speed. It then stores that same record, the speed and the SMBIOS rated
 * speed for every processor Windows reports. Counting pins the thread to each processor of the
 * process mask in turn to read APIC ids, unless a virtual machine was detected. Measuring pins it
 * to the lowest processor and tries the time-stamp counter before the timing loop. Registry subkey
 * counts correct the processor count at 32 or more and tell whether a coprocessor exists.
 */
#include <windows.h>
#include <mmsystem.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <vector>

#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/ScanLogger.h"
#include "core/win/Registry.h"
#include "detect/cpu/CpuCount.h"
#include "detect/cpu/CpuRecord.h"
#include "detect/cpu/CpuSpeed.h"
#include "detect/cpu/CpuStore.h"
#include "detect/cpu/Cpuid.h"
#include "detect/cpu/VirtualMachine.h"
#include "detect/detector/win/HWWin32.h"

namespace {

// Definition ids.
constexpr int32_t kIdPhysicalCPUCount = 0x1756;
constexpr int32_t kIdCPUCoreCount = 0x17BE;
constexpr int32_t kIdCPUSpeedMeasured = 0x1012;

// 2 million cycles: hundreds of ticks even of the slowest counters.
constexpr uint32_t kLoopPasses = 8192;
// The shortest of the ten runs is kept.
constexpr int32_t kLoopRuns = 10;

const char kCentralProcessorKey[] = "HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor";
const char kFloatingPointKey[] = "HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System\\FloatingPointProcessor";

int32_t CountSubkeys(const char* key) {
    return WinRegWalkKeys(key, 1, CountKeysCallback, SRegWalkContext{}, false).m_Count;
}

uint64_t ProcessAffinityMask() {
    DWORD_PTR process = 0, system = 0;
    // On failure the mask 1 pins the measurement to processor 0.
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
    return process;
}

// Binds the thread to one processor for as long as it lives.
class CThreadPin {
public:
    explicit CThreadPin(uint64_t mask)
        : m_Previous(SetThreadAffinityMask(GetCurrentThread(), static_cast<DWORD_PTR>(mask))) {}
    ~CThreadPin() {
        // SetThreadAffinityMask gives 0 on failure, and then there is nothing to restore.
        if (m_Previous) SetThreadAffinityMask(GetCurrentThread(), m_Previous);
    }
    CThreadPin(const CThreadPin&) = delete;
    CThreadPin& operator=(const CThreadPin&) = delete;

private:
    DWORD_PTR m_Previous;
};

uint32_t TickClock() { return GetTickCount(); }
uint32_t MultimediaClock() { return timeGetTime(); }

// The performance counter in milliseconds.
std::function<uint32_t()> PerformanceClock(uint64_t frequency) {
    // Floors at 1 below 1000 Hz so there is no division by zero; 10,000,000 Hz gives 10,000 ticks
    // per ms. The truncation to 32 bits wraps, which WaitFor treats as running backwards.
    const uint64_t perMs = frequency / 1000 ? frequency / 1000 : 1;
    return [perMs] {
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        return static_cast<uint32_t>(static_cast<uint64_t>(now.QuadPart) / perMs);
    };
}

// timeGetTime counts when it moved on at each of ten 10 ms sleeps.
bool MultimediaClockAdvances() {
    uint32_t last = timeGetTime();
    for (int i = 0; i < 10; ++i) {
        Sleep(10);
        const uint32_t now = timeGetTime();
        // One stalled reading sends the caller to another clock.
        if (now == last) return false;
        last = now;
    }
    return true;
}

uint32_t MeasureOnLowestProcessor(const std::function<uint32_t()>& clock) {
    const uint64_t mask = ProcessAffinityMask();
    // Isolates the lowest set bit: mask 0b1100 gives 0b0100, which is processor 2, so both counter
    // reads come from one processor.
    CThreadPin pin(mask & (~mask + 1));
    SSpeedClocks clocks;
    clocks.clock = clock;
    clocks.timeStamp = [] { return static_cast<uint64_t>(__builtin_ia32_rdtsc()); };
    // A scale of 1000 turns cycles per millisecond into MHz.
    return MeasureCpuSpeed(clocks, 1000);
}

uint32_t MeasureByTimeStamp() {
    LARGE_INTEGER frequency{};
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) {
        LogDebug("%s: QueryPerformanceFrequency() failed: the system does not support high-resolution performance "
                 "counter.",
                 "CHWWin32::VDetectCPU");
        return MeasureOnLowestProcessor(MultimediaClockAdvances() ? MultimediaClock : TickClock);
    }
    const auto performance = PerformanceClock(static_cast<uint64_t>(frequency.QuadPart));
    uint32_t speed = MeasureOnLowestProcessor(performance);
    // A failed performance-counter measurement is retried with the multimedia clock when that
    // clock advances, and otherwise with the same counter.
    if (speed == 0)
        speed = MeasureOnLowestProcessor(MultimediaClockAdvances() ? std::function<uint32_t()>(MultimediaClock)
                                                                   : performance);
    return speed;
}

// The loop against the performance counter, in its own ticks.
uint32_t MeasureCpuSpeedByLoop(const SCpuRecord& record) {
    LARGE_INTEGER frequency{};
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return 0;
    SLoopTimer timer;
    timer.frequency = static_cast<uint64_t>(frequency.QuadPart);
    timer.time = [](uint32_t passes) -> uint64_t {
        LARGE_INTEGER start{}, end{};
        QueryPerformanceCounter(&start);
        const bool ran = RunTimingLoop(passes);
        QueryPerformanceCounter(&end);
        // A loop that could not run, or a counter that did not advance, gives 0, which
        // MeasureLoopSpeed skips.
        return ran && end.QuadPart > start.QuadPart ? static_cast<uint64_t>(end.QuadPart - start.QuadPart) : 0;
    };
    // No CPUID, or Intel family 15, gives 0 cycles per pass and so 0 MHz.
    return MeasureLoopSpeed(timer, LoopCyclesPerPass(record), kLoopPasses, kLoopRuns);
}

// Counts from the logical-processor relations when the APIC ids cannot
// name 32 or more processors.
void CheckCPUCountFor64bit(SCpuCounts& counts) {
    const char* method = "CIntelCPUCount::CheckCPUCountFor64bit";
    using Info = SYSTEM_LOGICAL_PROCESSOR_INFORMATION;
    DWORD bytes = 0;
    std::unique_ptr<Info[]> buffer;
    BOOL ok = FALSE;
    // The first call, with no buffer and 0 bytes, asks for the size. Each too-small answer
    // reallocates bytes / sizeof(Info) + 1 entries and retries, up to eight calls. Any other error
    // leaves the counts unchanged.
    for (int attempt = 0; attempt < 8 && !ok; ++attempt) {
        ok = GetLogicalProcessorInformation(buffer.get(), &bytes);
        if (ok) break;
        const DWORD error = GetLastError();
        if (error != ERROR_INSUFFICIENT_BUFFER) {
            LogDebug("%s: GetLogicalProcessorInformation return error %d", method, static_cast<int>(error));
            return;
        }
        buffer.reset(new (std::nothrow) Info[bytes / sizeof(Info) + 1]);
        if (!buffer) {
            LogDebug("%s: malloc %d error", method, static_cast<int>(bytes));
            return;
        }
    }
    if (!ok) return;
    SCpuCounts c;
    const size_t entries = bytes / sizeof(Info);
    for (size_t i = 0; i < entries; ++i) {
        switch (buffer[i].Relationship) {
            case RelationProcessorPackage: ++c.packages; break;
            case RelationProcessorCore:
                ++c.cores;
                // The logical processors are the set bits of each core's mask, summed.
                c.logical += static_cast<uint32_t>(__builtin_popcountll(static_cast<uint64_t>(buffer[i].ProcessorMask)));
                break;
            case RelationNumaNode:
            case RelationCache: break;
            // Other relation kinds are only logged.
            default: LogDebug("%s: Error: Unsupported LOGICAL_PROCESSOR_RELATIONSHIP value.", method); break;
        }
    }
    LogDebug("%s: PhysicalCPUCount is corrected from %d to %d.", method, static_cast<int>(counts.packages),
             static_cast<int>(c.packages));
    LogDebug("%s: CoreCount is corrected from %d to %d.", method, static_cast<int>(counts.cores),
             static_cast<int>(c.cores));
    LogDebug("%s: LogicalCPUCount is corrected from %d to %d.", method, static_cast<int>(counts.logical),
             static_cast<int>(c.logical));
    // All three counts are replaced by the new ones.
    counts = c;
}

// The initial APIC id of every processor of the process mask.
SCpuCounts CountWithApicIds(uint32_t coresPerPackage, uint32_t logicalPerPackage) {
    std::vector<uint32_t> ids;
    {
        CCpuSwitcher switcher(
            ProcessAffinityMask(), sizeof(DWORD_PTR) * 8,
            [](uint64_t mask) {
                return static_cast<uint64_t>(SetThreadAffinityMask(GetCurrentThread(), static_cast<DWORD_PTR>(mask)));
            },
            [] { Sleep(0); }, [] { return static_cast<uint32_t>(GetLastError()); });
        // Each switch reads leaf 1 EBX bits 24-31, the initial APIC id of the processor now
        // running the thread.
        const CHostCpuid cpuid;
        while (switcher.SwitchToNextCpu()) ids.push_back(cpuid.Query(1).ebx >> 24);
    }
    SCpuCounts counts = CountFromApicIds(ids, coresPerPackage, logicalPerPackage);
    // At 32 or more logical processors, the relations table recounts.
    if (counts.logical >= 32) CheckCPUCountFor64bit(counts);
    return counts;
}

}  // namespace

// A FloatingPointProcessor subkey means a coprocessor is present.
bool IsCoprocessorPresent() { return CountSubkeys(kFloatingPointKey) > 0; }

uint32_t WinGetNumberOfProcessors() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    uint32_t count = info.dwNumberOfProcessors;
    if (count >= 32) {
        // At 32 or more, the CentralProcessor subkeys are counted instead. A count of 0 or less
        // keeps the system's number, and the line is logged either way.
        const int32_t keys = CountSubkeys(kCentralProcessorKey);
        LogDebug("%s:Processor count is corrected from %d to %d", "WinGetNumberOfProcessors", static_cast<int>(count),
                 static_cast<int>(keys));
        if (keys > 0) count = static_cast<uint32_t>(keys);
    }
    return count;
}

void CHWWin32::GetCPU_FPUPM(const CHwIndex& cpu, bool coprocessor, bool& tscUsable, SCpuRecord& record) {
    LogMsg("msg_hwd_GetCPUType");
    // On failure the step goes on with the record as ReadCpuRecord left it.
    if (!ReadCpuRecord(CHostCpuid(), record))
        LogWarning("%s: CPUID is not supported", "CHWWin32::GetCPU_FPUPM");
    record.fpuType = DecideFpuType(record, coprocessor);
    StoreCpuInfo(cpu, record);
    // Leaf 1 EDX bit 4 is the time-stamp counter flag. Without CPUID the vendor is empty and the
    // counter is not used.
    tscUsable = !record.vendor.empty() && (record.features & (1u << 4));
}

void CHWWin32::StoreCpuInfo(const CHwIndex& cpu, const SCpuRecord& record) { StoreCpuValues(GetStore(), cpu, record); }

int32_t CHWWin32::VDetectCPU() {
    const bool coprocessor = IsCoprocessorPresent();
    CHwIndex smbios(1), cpu(1);
    // The loop makes at least one pass, so the first processor's values are always stored.
    const uint32_t count = std::max<uint32_t>(WinGetNumberOfProcessors(), 1);
    SCpuRecord record;
    uint32_t speed = 0;
    SCpuCounts counts;
    for (uint32_t i = 1; i <= count; ++i) {
        if (i == 1) {
            bool tscUsable = false;
            // CPUID runs only here; later processors reuse this record.
            GetCPU_FPUPM(cpu, coprocessor, tscUsable, record);
            const CVMTypes vms = VDetectVirtualMachine();
            const uint32_t coresPerPackage = record.coresPerPackageMinus1 + 1;
            // In these machines APIC ids are not enumerated; the counts come from the processor
            // count and the record.
            if (vms.IsSet(kVMVMware) || vms.IsSet(kVMVirtualPC) || vms.IsSet(kVMHyperV))
                counts = CountInVirtualMachine(count, record.logicalPerPackage, coresPerPackage);
            else
                counts = CountWithApicIds(coresPerPackage, record.logicalPerPackage);
            GetStore().AddInt(kIdPhysicalCPUCount, nullptr, counts.packages);
            GetStore().AddInt(kIdCPUCoreCount, nullptr, counts.cores);
            LogMsgOpenLine("msg_hwd_GetCPUSpd");
            if (tscUsable) {
                // Any exception from the time-stamp measurement falls through to the loop.
                try {
                    speed = MeasureByTimeStamp();
                } catch (...) {
                    speed = 0;
                }
            }
            if (speed == 0) speed = MeasureCpuSpeedByLoop(record);
            LogHwTestResult(speed != 0, "msg_hwd_GetCPUSpd");
        } else {
            StoreCpuInfo(cpu, record);
        }
        // Every processor stores the one speed measured for the first.
        GetStore().AddInt(kIdCPUSpeedMeasured, &cpu, speed);
        // Points the SMBIOS index at this processor's package, taken from the 0-based processor
        // number, so each processor takes its package's rated speed. A false return stores
        // nothing.
        smbios.SetAt(1, static_cast<int32_t>(PackageOfProcessor(i - 1, count, counts.packages)));
        CopySmbiosRatedSpeed(GetStore(), smbios, cpu);
        cpu.IncrementLast();
    }
    return 0;
}
