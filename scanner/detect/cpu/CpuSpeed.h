// Clock speed from the time-stamp counter against a millisecond clock, and
// from a timed loop of known length.
#pragma once
#include <array>
#include <cstdint>
#include <functional>

constexpr int32_t kSpeedSamples = 11;

// Mean of the 5th, 6th and 7th smallest samples, rounded half away from zero.
uint32_t MiddleSpeed(std::array<uint64_t, kSpeedSamples> samples);
// cycles / (elapsed x scale), rounded half away from zero; 0 for no time.
uint64_t SampleSpeed(uint64_t cycles, uint64_t elapsed, uint32_t scale);

struct SSpeedClocks {
    std::function<uint32_t()> clock;          // milliseconds
    std::function<uint64_t()> timeStamp;      // the time-stamp counter
    // Clock reads allowed per wait: far more than a working clock needs, and
    // the end of the measurement when it has stopped.
    uint64_t maxSpins = 200000000;
};
// MHz, or 0 when the clock ran backwards or stood still.
uint32_t MeasureCpuSpeed(const SSpeedClocks& clocks, uint32_t scale);

struct SCpuRecord;

// The timing loop: passes of a chain of dependent additions, each waiting
// for the one before, so that a pass costs one cycle per addition however
// the processor overlaps the loop's own counting (Intel's family 15 adds
// twice a cycle). The loop's cost is known only where this holds.
constexpr uint32_t kLoopChainLength = 256;
// Cycles one pass costs on that processor; 0 where that is not known (no
// CPUID, Intel family 15).
uint32_t LoopCyclesPerPass(const SCpuRecord& record);
// Runs passes of the loop on this processor; false where it is not x86.
bool RunTimingLoop(uint32_t passes);

// Ticks of a counter that a run of the loop took.
struct SLoopTimer {
    uint64_t frequency = 0;  // ticks a second
    // Ticks for passes of the loop; 0 when the run cannot be timed.
    std::function<uint64_t(uint32_t passes)> time;
};
// Fewer ticks than this are too coarse for a speed.
constexpr uint64_t kMinLoopTicks = 100;
// MHz of cycles that took ticks of a counter of frequency, rounded half up;
// 0 when the ticks are too few or the numbers out of reach.
uint32_t LoopSpeed(uint64_t cycles, uint64_t ticks, uint64_t frequency);
// MHz from the shortest of runs timings of passes, at cyclesPerPass; 0
// when the cost is unknown or no run could be timed.
uint32_t MeasureLoopSpeed(const SLoopTimer& timer, uint32_t cyclesPerPass, uint32_t passes, int32_t runs);
