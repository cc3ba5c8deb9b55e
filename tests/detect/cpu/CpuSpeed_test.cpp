#include <gtest/gtest.h>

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

TEST(CpuSpeed, LoopSpeed) {
    EXPECT_EQ(LoopCyclesPerPass(13), 43u);
    EXPECT_EQ(LoopCyclesPerPass(24), 43u);
    EXPECT_EQ(LoopCyclesPerPass(17), 47u);
    // 4000 passes of 47 cycles in 100 us at 10 MHz: 1000 ticks -> 1880 MHz.
    EXPECT_EQ(LoopSpeed(47, 4000, 1000, 10000000), 1880u);
    EXPECT_EQ(LoopSpeed(47, 4000, 1000, 9), 0u);   // a counter slower than 10 Hz
    EXPECT_EQ(LoopSpeed(47, 4000, 0, 10000000), 0u);
}

}  // namespace
