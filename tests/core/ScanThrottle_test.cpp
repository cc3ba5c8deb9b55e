#include <gtest/gtest.h>

#include <vector>

#include "core/ScanThrottle.h"

namespace {

std::vector<uint32_t> g_Sleeps;
uint32_t g_Now = 0;
bool g_SaverRunning = false;
int g_SaverQueries = 0;

class ScanThrottleTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_Sleeps.clear();
        g_Now = 0;
        g_SaverRunning = false;
        g_SaverQueries = 0;
        CScanThrottle::SetSystemHooks({[] { return g_Now; }, [](uint32_t ms) { g_Sleeps.push_back(ms); },
                                       [] {
                                           ++g_SaverQueries;
                                           return g_SaverRunning;
                                       }});
        DeleteScanThrottle();
    }
    void TearDown() override {
        DeleteScanThrottle();
        CScanThrottle::ResetSystemHooks();
    }
};

TEST_F(ScanThrottleTest, SleepsByLevelAndKind) {
    struct Case {
        int32_t level;
        int32_t kind;
        std::vector<uint32_t> sleeps;
    } const cases[] = {
        {0, kThrottleBetweenSteps, {}},   {0, kThrottleDetectionItem, {}}, {1, kThrottleBetweenSteps, {1500}},
        {1, kThrottleDetectionItem, {300}}, {1, kThrottleSmallItem, {100}}, {1, kThrottleDriverFile, {300}},
        {9, kThrottleSmallItem, {3}},     {9, kThrottleBetweenSteps, {50}}, {5, 7, {}},
        {5, -1, {}},                      {12, kThrottleDetectionItem, {10}}, {-3, kThrottleDetectionItem, {}},
    };
    for (const Case& c : cases) {
        g_Sleeps.clear();
        CScanThrottle::Init(c.level, false);
        CScanThrottle::Pause(c.kind);
        EXPECT_EQ(g_Sleeps, c.sleeps) << "level " << c.level << " kind " << c.kind;
    }
}

TEST_F(ScanThrottleTest, WalkSleepsOnceWorkReachesThreshold) {
    CScanThrottle::Init(9, false);
    for (int i = 0; i < 8; ++i) CScanThrottle::Pause(kThrottleFileHandled);
    CScanThrottle::Pause(kThrottleWalkStep);
    EXPECT_TRUE(g_Sleeps.empty());
    CScanThrottle::Pause(kThrottleFileHandled);  // 900 units
    CScanThrottle::Pause(kThrottleWalkStep);
    EXPECT_EQ(g_Sleeps, std::vector<uint32_t>{100});
    EXPECT_EQ(CScanThrottle::GetInstance()->GetWorkCounter(), 0u);
}

TEST_F(ScanThrottleTest, LevelZeroNeverCounts) {
    CScanThrottle::Pause(kThrottleDirEntry);
    CScanThrottle::Pause(kThrottleFileHandled);
    EXPECT_EQ(CScanThrottle::GetInstance()->GetLevel(), 0);
    EXPECT_EQ(CScanThrottle::GetInstance()->GetWorkCounter(), 0u);
    EXPECT_TRUE(g_Sleeps.empty());
}

TEST_F(ScanThrottleTest, ScreenSaverSkipsSleepButCounterStillResets) {
    CScanThrottle::Init(1, true);
    g_SaverRunning = true;
    g_Now = 5000;
    CScanThrottle::Pause(kThrottleDirEntry);
    for (int i = 0; i < 4; ++i) CScanThrottle::Pause(kThrottleDirEntry);  // 100 units
    CScanThrottle::Pause(kThrottleWalkStep);
    CScanThrottle::Pause(kThrottleDetectionItem);
    EXPECT_TRUE(g_Sleeps.empty());
    EXPECT_EQ(CScanThrottle::GetInstance()->GetWorkCounter(), 0u);
    EXPECT_EQ(g_SaverQueries, 1);  // asked at most once a second
}

TEST_F(ScanThrottleTest, ScreenSaverStillCheckedAfterTickCountPasses2To31) {
    CScanThrottle::Init(1, true);
    g_Now = 0x7FFFFF00u;
    CScanThrottle::Pause(kThrottleDetectionItem);
    g_Now = 0x80000400u;  // past 2^31
    g_SaverRunning = true;
    CScanThrottle::Pause(kThrottleDetectionItem);
    g_Now = 0x00000300u;  // wrapped at 2^32
    g_SaverRunning = false;
    CScanThrottle::Pause(kThrottleDetectionItem);
    EXPECT_EQ(g_SaverQueries, 3);
    EXPECT_EQ(g_Sleeps, (std::vector<uint32_t>{300, 300}));
}

TEST_F(ScanThrottleTest, FullSpeedOverridesConfiguredLevel) {
    CScanThrottle::Init(3, false);
    CScanThrottle::Init(0, true);
    CScanThrottle::Pause(kThrottleBetweenSteps);
    EXPECT_TRUE(g_Sleeps.empty());
}

}  // namespace
