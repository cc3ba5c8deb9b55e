#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "detect/cpu/CpuRecord.h"
#include "detect/cpu/CpuSpeed.h"

namespace {

TEST(CpuSpeed, MiddleOfElevenSamples) {
    EXPECT_EQ(MiddleSpeed({2990, 2991, 2992, 2993, 2994, 2995, 2996, 2997, 2998, 3500, 100}), 2994u);
    EXPECT_EQ(MiddleSpeed({1, 1, 1, 1, 1, 1, 2, 9, 9, 9, 9}), 1u);   // 4/3 rounds down
    EXPECT_EQ(MiddleSpeed({1, 1, 1, 1, 1, 2, 2, 2, 9, 9, 9}), 2u);   // 5/3 rounds up
}

TEST(CpuSpeed, SampleRoundsHalfAwayAndSurvivesNoTime) {
    EXPECT_EQ(SampleSpeed(180000000, 60, 1000), 3000u);
    EXPECT_EQ(SampleSpeed(150, 1, 100), 2u);  // 1.5
    EXPECT_EQ(SampleSpeed(149, 1, 100), 1u);
    EXPECT_EQ(SampleSpeed(1000, 0, 1000), 0u);
}

struct FakeClocks {
    uint32_t ms = 100;
    uint64_t tsc = 0;
    int step = 1;  // ms per read
    uint64_t cyclesPerMs = 2500000;
    SSpeedClocks Clocks() {
        SSpeedClocks c;
        c.clock = [this] {
            ms += static_cast<uint32_t>(step);
            tsc += cyclesPerMs * static_cast<uint64_t>(step);
            return ms;
        };
        c.timeStamp = [this] { return tsc; };
        c.maxSpins = 100000;
        return c;
    }
};

TEST(CpuSpeed, MeasuresAgainstTheClock) {
    FakeClocks f;
    EXPECT_EQ(MeasureCpuSpeed(f.Clocks(), 1000), 2500u);
}

TEST(CpuSpeed, BackwardsOrStoppedClockGivesZero) {
    FakeClocks backwards;
    backwards.ms = 0xFFFFFFF0u;  // wraps during the measurement
    EXPECT_EQ(MeasureCpuSpeed(backwards.Clocks(), 1000), 0u);
    FakeClocks stopped;
    stopped.step = 0;
    EXPECT_EQ(MeasureCpuSpeed(stopped.Clocks(), 1000), 0u);
}

TEST(CpuSpeed, LoopCostIsKnownOnlyWhereAnAdditionTakesACycle) {
    const struct {
        const char* vendor;
        uint32_t family;
        uint32_t cycles;
    } cases[] = {
        {"GenuineIntel", 6, kLoopChainLength},  {"GenuineIntel", 5, kLoopChainLength},
        {"AuthenticAMD", 26, kLoopChainLength}, {"CentaurHauls", 6, kLoopChainLength},
        {"GenuineIntel", 15, 0},                // double-speed adders
        {"", 0, 0},                             // no CPUID: a 386 takes two cycles
    };
    for (const auto& c : cases) {
        SCpuRecord r;
        r.vendor = c.vendor;
        r.vendorCode = GetCpuVendorCode(c.vendor);
        r.family = c.family;
        EXPECT_EQ(LoopCyclesPerPass(r), c.cycles) << c.vendor << " " << c.family;
    }
}

TEST(CpuSpeed, LoopSpeedCountsInTicks) {
    const struct {
        uint64_t cycles, ticks, frequency;
        uint32_t mhz;
    } cases[] = {
        {256 * 8192, 10000, 10000000, 2097},  // 2,097,152 cycles in 1 ms
        {256 * 8192, 3582, 3579545, 2096},    // a 3.58 MHz counter: no whole microseconds
        {10005, 1000, 100000000, 1001},       // 1000.5 rounds up
        {10004, 1000, 100000000, 1000},
        {400, 100, 1000000000, 4000},         // 100 ns of a 1 GHz counter still count
        {400, 99, 1000000000, 0},             // too few ticks to tell
        {256 * 8192, 10000, 0, 0},
        {~uint64_t{0} / 4, 10000, 10000000, 0},  // out of 64 bits
    };
    for (const auto& c : cases)
        EXPECT_EQ(LoopSpeed(c.cycles, c.ticks, c.frequency), c.mhz) << c.cycles << " " << c.ticks << " " << c.frequency;
}

TEST(CpuSpeed, LoopKeepsTheShortestTimedRun) {
    std::vector<uint64_t> ticks = {9000, 0, 5001, 5000, 7000};  // 0: that run could not be timed
    std::vector<uint32_t> asked;
    SLoopTimer timer;
    timer.frequency = 10000000;
    timer.time = [&](uint32_t passes) {
        asked.push_back(passes);
        const uint64_t t = ticks[asked.size() - 1];
        return t;
    };
    // 1,000,000 cycles in 0.5 ms.
    EXPECT_EQ(MeasureLoopSpeed(timer, 250, 4000, 5), 2000u);
    EXPECT_EQ(asked, std::vector<uint32_t>(5, 4000));

    ticks.assign(5, 0);
    asked.clear();
    EXPECT_EQ(MeasureLoopSpeed(timer, 250, 4000, 5), 0u);
    asked.clear();
    EXPECT_EQ(MeasureLoopSpeed(timer, 0, 4000, 5), 0u);  // unknown cost: not even timed
    EXPECT_TRUE(asked.empty());
}

// The real loop against this processor's own time-stamp counter rate: the
// chain's cost is what the speed assumes. The core may run faster than the
// counter (turbo) or slower (power saving), never many times so; the
// counter's measurement goes first, so that the clock has risen.
#if defined(__i386__) || defined(__x86_64__)
TEST(CpuSpeed, TheRealLoopCostsOneCyclePerAddition) {
    SSpeedClocks clocks;
    const auto origin = std::chrono::steady_clock::now();
    clocks.clock = [origin] {
        return static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - origin).count());
    };
    clocks.timeStamp = [] { return static_cast<uint64_t>(__builtin_ia32_rdtsc()); };
    const uint32_t counter = MeasureCpuSpeed(clocks, 1000);
    ASSERT_GT(counter, 0u);

    ASSERT_TRUE(RunTimingLoop(1));
    SLoopTimer timer;
    timer.frequency = 1000000000;
    timer.time = [](uint32_t passes) -> uint64_t {
        const auto start = std::chrono::steady_clock::now();
        RunTimingLoop(passes);
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    };
    const uint32_t loop = MeasureLoopSpeed(timer, kLoopChainLength, 8192, 10);
    EXPECT_GE(loop, counter / 3) << loop << " MHz by the loop, " << counter << " by the counter";
    EXPECT_LE(loop, counter * 4) << loop << " MHz by the loop, " << counter << " by the counter";
}
#endif

}  // namespace
