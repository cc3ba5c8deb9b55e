// What a guard releases after a fault: the holds its call took, not those
// taken before it. A fault's jump is stood in for by holds never unlocked.
#include <gtest/gtest.h>

#include "core/GuardedMutex.h"
#include "support/TestSupport.h"

namespace {

using tmtest::FreeForAnotherThread;

TEST(GuardedMutex, ReleaseTakesOnlyTheHoldsSinceTheMark) {
    CGuardedMutex outer, inner;
    outer.lock();
    const uint64_t mark = CGuardedMutex::HoldMark();
    outer.lock();  // again, inside the call
    inner.lock();
    inner.lock();
    EXPECT_EQ(CGuardedMutex::HoldCount(), 4u);

    CGuardedMutex::ReleaseHoldsSince(mark);
    EXPECT_EQ(CGuardedMutex::HoldCount(), 1u);
    EXPECT_TRUE(FreeForAnotherThread(inner));
    EXPECT_FALSE(FreeForAnotherThread(outer));  // still the caller's
    outer.unlock();
    EXPECT_TRUE(FreeForAnotherThread(outer));
    EXPECT_EQ(CGuardedMutex::HoldCount(), 0u);
}

// A hold taken before the mark and given up inside the call must not shift
// what the release counts as the call's own.
TEST(GuardedMutex, AnUnlockOutOfOrderKeepsTheMarkRight) {
    CGuardedMutex before, during;
    before.lock();
    const uint64_t mark = CGuardedMutex::HoldMark();
    during.lock();
    before.unlock();
    CGuardedMutex::ReleaseHoldsSince(mark);
    EXPECT_EQ(CGuardedMutex::HoldCount(), 0u);
    EXPECT_TRUE(FreeForAnotherThread(during));
    EXPECT_TRUE(FreeForAnotherThread(before));
}

TEST(GuardedMutex, HoldsAreTheTakingThreadsOwn) {
    CGuardedMutex mutex;
    mutex.lock();
    size_t elsewhere = 99;
    std::thread([&] { elsewhere = CGuardedMutex::HoldCount(); }).join();
    EXPECT_EQ(elsewhere, 0u);
    EXPECT_FALSE(FreeForAnotherThread(mutex));
    mutex.unlock();
}

}  // namespace
