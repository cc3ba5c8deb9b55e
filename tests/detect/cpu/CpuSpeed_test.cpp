#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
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

// The real loop against this core's own clock, as a chain of dependent
// 32-bit multiplications shows it: three cycles each on the x86 cores of
// the last twenty years, so turbo and power saving cancel out. The chain's
// cost is what the speed assumes: one of twice or half the cost is far out
// of the bounds. Under an emulator both measure the emulator.
#if defined(__i386__) || defined(__x86_64__)
void RunMultiplyChain(uint32_t passes) {
    uint32_t chain = 1;
    __asm__ __volatile__(
        "1:\n\t"
        ".rept 256\n\t"
        "imul %0, %0\n\t"
        ".endr\n\t"
        "dec %1\n\t"
        "jnz 1b"
        : "+r"(chain), "+r"(passes)
        :
        : "cc");
}

SLoopTimer NanosecondTimer(void (*run)(uint32_t passes)) {
    SLoopTimer timer;
    timer.frequency = 1000000000;
    timer.time = [run](uint32_t passes) -> uint64_t {
        const auto start = std::chrono::steady_clock::now();
        run(passes);
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count());
    };
    return timer;
}

TEST(CpuSpeed, TheRealLoopCostsOneCyclePerAddition) {
    if (std::getenv("TALLYMOND_EMULATED_CPU")) GTEST_SKIP() << "processor emulated by " << std::getenv("TALLYMOND_EMULATED_CPU");
    static_assert(kLoopChainLength == 256);
    const uint32_t core = MeasureLoopSpeed(NanosecondTimer(RunMultiplyChain), 3 * kLoopChainLength, 8192, 10);
    ASSERT_GT(core, 0u);
    ASSERT_TRUE(RunTimingLoop(1));
    const uint32_t loop =
        MeasureLoopSpeed(NanosecondTimer([](uint32_t passes) { RunTimingLoop(passes); }), kLoopChainLength, 8192, 10);
    EXPECT_GE(loop * 5, core * 4) << loop << " MHz by the loop, " << core << " by the multiplications";
    EXPECT_LE(loop * 4, core * 5) << loop << " MHz by the loop, " << core << " by the multiplications";
}
#endif

}  // namespace
