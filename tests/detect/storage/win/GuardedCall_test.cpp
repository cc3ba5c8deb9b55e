/*
 * Checks that GuardedCall returns false when the called function faults and true after a normal
 * call. It also checks that a fault leaves later calls working and counted.
 */
#include <gtest/gtest.h>

#include "detect/storage/win/GuardedCall.h"

namespace {

void Fault(void*) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

void Count(void* arg) { ++*static_cast<int*>(arg); }

TEST(GuardedCall, AFaultEndsTheCallNotTheProcess) {
    EXPECT_FALSE(GuardedCall(&Fault, nullptr));
    int calls = 0;
    EXPECT_TRUE(GuardedCall(&Count, &calls));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(GuardedCall(&Fault, nullptr));  // again, after a fault
    EXPECT_TRUE(GuardedCall(&Count, &calls));
    EXPECT_EQ(calls, 2);
}

}  // namespace
