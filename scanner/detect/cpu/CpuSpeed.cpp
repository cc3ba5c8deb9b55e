/*
 * Measures clock speed in MHz two ways: time-stamp counts over 60 ms windows of a millisecond
 * clock, keeping the middle of eleven samples, or the cycles of a known loop over a tick counter's
 * ticks. 0 means no answer.
 */
#include "detect/cpu/CpuSpeed.h"

#include <algorithm>

#include "detect/cpu/CpuRecord.h"

namespace {

// Rounds half up: 7 / 2 gives (7 + 1) / 2 = 4, and a divisor of 0 gives 0.
uint64_t DivideRounded(uint64_t value, uint64_t divisor) { return divisor ? (value + divisor / 2) / divisor : 0; }

// Waits until the clock is at least ms past start; false when it ran
// backwards or never got there.
bool WaitFor(const SSpeedClocks& clocks, uint32_t start, uint32_t ms, uint32_t& now) {
    for (uint64_t spins = 0; spins < clocks.maxSpins; ++spins) {
        now = clocks.clock();
        // The comparison is unsigned, so a clock that wraps below start counts as running
        // backwards.
        if (now < start) return false;
        if (now - start >= ms) return true;
    }
    return false;
}

}  // namespace

uint32_t MiddleSpeed(std::array<uint64_t, kSpeedSamples> samples) {
    std::sort(samples.begin(), samples.end());
    // Sorts a copy, and indices 4 to 6 drop four samples at each end. Middles of 100, 101 and 103
    // give (304 + 1) / 3 = 101.
    return static_cast<uint32_t>(DivideRounded(samples[4] + samples[5] + samples[6], 3));
}

uint64_t SampleSpeed(uint64_t cycles, uint64_t elapsed, uint32_t scale) { return DivideRounded(cycles, elapsed * scale); }

uint32_t MeasureCpuSpeed(const SSpeedClocks& clocks, uint32_t scale) {
    std::array<uint64_t, kSpeedSamples> samples{};
    for (uint64_t& sample : samples) {
        uint32_t t1 = 0, end = 0;
        // Starting at a fresh clock step keeps the 60 ms window from beginning mid-tick. Any
        // failed wait abandons the whole measurement.
        if (!WaitFor(clocks, clocks.clock(), 3, t1)) return 0;
        const uint64_t c0 = clocks.timeStamp();
        if (!WaitFor(clocks, t1, 60, end)) return 0;
        const uint64_t c1 = clocks.timeStamp();
        // A scale of 1000 on milliseconds gives MHz: 180,000,000 cycles over 60 ms is 3000.
        sample = SampleSpeed(c1 - c0, end - t1, scale);
    }
    return MiddleSpeed(samples);
}

uint32_t LoopCyclesPerPass(const SCpuRecord& record) {
    if (record.vendor.empty()) return 0;  // a 386 adds in two cycles
    if (record.vendorCode == kVendorIntel && record.family == 15) return 0;
    return kLoopChainLength;
}

#define TM_LOOP_CHAIN_TEXT(n) #n
#define TM_LOOP_CHAIN(n) TM_LOOP_CHAIN_TEXT(n)
#define TM_LOOP_CHAIN_LENGTH 256
static_assert(TM_LOOP_CHAIN_LENGTH == kLoopChainLength);

bool RunTimingLoop(uint32_t passes) {
#if defined(__i386__) || defined(__x86_64__)
    // Zero passes would make dec wrap to all ones and run about four billion passes.
    if (passes == 0) return true;
    uint32_t chain = 1;
    __asm__ __volatile__(
        "1:\n\t"
        ".rept " TM_LOOP_CHAIN(TM_LOOP_CHAIN_LENGTH) "\n\t"
        "add %0, %0\n\t"
        ".endr\n\t"
        "dec %1\n\t"
        "jnz 1b"
        : "+r"(chain), "+r"(passes)
        :
        : "cc");
    return true;
#else
    (void)passes;
    return false;
#endif
}

uint32_t LoopSpeed(uint64_t cycles, uint64_t ticks, uint64_t frequency) {
    constexpr uint64_t kMax = ~uint64_t{0};
    if (ticks < kMinLoopTicks || frequency == 0) return 0;
    // Both halves of the rounded division stay within 64 bits.
    if (cycles > (kMax / 2) / frequency || ticks > kMax / 2000000) return 0;
    const uint64_t divisor = ticks * 1000000;
    // For example, 8192 passes of 256 cycles, a frequency of 10,000,000 and 7000 ticks give
    // 20,971,520,000,000 / 7,000,000,000, which rounds to 2996.
    const uint64_t mhz = (cycles * frequency + divisor / 2) / divisor;
    return mhz > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(mhz);
}

uint32_t MeasureLoopSpeed(const SLoopTimer& timer, uint32_t cyclesPerPass, uint32_t passes, int32_t runs) {
    if (cyclesPerPass == 0 || passes == 0 || !timer.time) return 0;
    uint64_t shortest = 0;
    for (int32_t run = 0; run < runs; ++run) {
        const uint64_t ticks = timer.time(passes);
        // Keeps the shortest non-zero run. If there is none, 0 stays below kMinLoopTicks and
        // LoopSpeed returns 0.
        if (ticks != 0 && (shortest == 0 || ticks < shortest)) shortest = ticks;
    }
    return LoopSpeed(uint64_t{cyclesPerPass} * passes, shortest, timer.frequency);
}
