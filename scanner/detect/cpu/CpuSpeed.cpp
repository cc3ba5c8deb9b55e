#include "detect/cpu/CpuSpeed.h"

#include <algorithm>

namespace {

uint64_t DivideRounded(uint64_t value, uint64_t divisor) { return divisor ? (value + divisor / 2) / divisor : 0; }

// Waits until the clock is at least ms past start; false when it ran
// backwards or never got there.
bool WaitFor(const SSpeedClocks& clocks, uint32_t start, uint32_t ms, uint32_t& now) {
    for (uint64_t spins = 0; spins < clocks.maxSpins; ++spins) {
        now = clocks.clock();
        if (now < start) return false;
        if (now - start >= ms) return true;
    }
    return false;
}

}  // namespace

uint32_t MiddleSpeed(std::array<uint64_t, kSpeedSamples> samples) {
    std::sort(samples.begin(), samples.end());
    return static_cast<uint32_t>(DivideRounded(samples[4] + samples[5] + samples[6], 3));
}

uint64_t SampleSpeed(uint64_t cycles, uint64_t elapsed, uint32_t scale) { return DivideRounded(cycles, elapsed * scale); }

uint32_t MeasureCpuSpeed(const SSpeedClocks& clocks, uint32_t scale) {
    std::array<uint64_t, kSpeedSamples> samples{};
    for (uint64_t& sample : samples) {
        uint32_t t1 = 0, end = 0;
        if (!WaitFor(clocks, clocks.clock(), 3, t1)) return 0;
        const uint64_t c0 = clocks.timeStamp();
        if (!WaitFor(clocks, t1, 60, end)) return 0;
        const uint64_t c1 = clocks.timeStamp();
        sample = SampleSpeed(c1 - c0, end - t1, scale);
    }
    return MiddleSpeed(samples);
}

uint32_t LoopCyclesPerPass(uint32_t type) { return type == 13 || type == 24 ? 43 : 47; }

uint32_t LoopSpeed(uint32_t cyclesPerPass, uint32_t passes, uint64_t ticks, uint64_t frequency) {
    const uint64_t perTenth = frequency / 10;
    if (perTenth == 0) return 0;
    const uint64_t microseconds = ticks * 100000 / perTenth;
    if (microseconds == 0) return 0;
    return static_cast<uint32_t>(DivideRounded(uint64_t{cyclesPerPass} * passes, microseconds));
}
