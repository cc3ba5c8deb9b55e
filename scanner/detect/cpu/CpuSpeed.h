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

// Cycles one pass of the timing loop takes on a processor of that type.
uint32_t LoopCyclesPerPass(uint32_t type);
// MHz of a loop of passes that took ticks of a counter of frequency; 0 when unknowable.
uint32_t LoopSpeed(uint32_t cyclesPerPass, uint32_t passes, uint64_t ticks, uint64_t frequency);
