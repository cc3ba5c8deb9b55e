#include <gtest/gtest.h>

#include <windows.h>

#include <mutex>
#include <stdexcept>

#include "core/GuardedCall.h"
#include "core/GuardedMutex.h"
#include "support/TestSupport.h"

namespace {

void Fault(void*) {
    volatile int* nowhere = nullptr;
    *nowhere = 1;
}

void Count(void* arg) { ++*static_cast<int*>(arg); }

// An address no process maps: the system's pointer probe reads it, faults and
// handles its own fault.
const void* const kUnmapped = reinterpret_cast<const void*>(16);

// A library that raises an exception and handles it itself must run to its
// end under the guard.
void ProbeUnmapped(void* arg) { *static_cast<int*>(arg) = IsBadReadPtr(kUnmapped, 4) ? 1 : 0; }

void Throw(void*) { throw std::runtime_error("leaves the call"); }

LPTOP_LEVEL_EXCEPTION_FILTER CurrentFilter() {
    LPTOP_LEVEL_EXCEPTION_FILTER current = SetUnhandledExceptionFilter(nullptr);
    SetUnhandledExceptionFilter(current);
    return current;
}

TEST(GuardedCall, AFaultEndsTheCallNotTheProcess) {
    EXPECT_FALSE(GuardedCall(&Fault, nullptr));
    int calls = 0;
    EXPECT_TRUE(GuardedCall(&Count, &calls));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(GuardedCall(&Fault, nullptr));  // again, after a fault
    EXPECT_TRUE(GuardedCall(&Count, &calls));
    EXPECT_EQ(calls, 2);
}

TEST(GuardedCall, ExceptionsTheCalledCodeHandlesItselfAreLeftToIt) {
    int bad = -1;
    EXPECT_TRUE(GuardedCall(&ProbeUnmapped, &bad));
    EXPECT_EQ(bad, 1);
}

TEST(GuardedCall, ACppExceptionLeavesNoGuardBehind) {
    const LPTOP_LEVEL_EXCEPTION_FILTER before = CurrentFilter();
    EXPECT_THROW(GuardedCall(&Throw, nullptr), std::runtime_error);
    EXPECT_EQ(CurrentFilter(), before);
    // A stale guard would take this handled fault and jump into a frame that is gone.
    EXPECT_TRUE(IsBadReadPtr(kUnmapped, 4));
    EXPECT_FALSE(GuardedCall(&Fault, nullptr));
    EXPECT_EQ(CurrentFilter(), before);
}

TEST(GuardedCall, AFaultSaysWhatAndWhere) {
    SGuardedFault fault;
    EXPECT_FALSE(GuardedCall(&Fault, nullptr, &fault));
    EXPECT_EQ(fault.code, static_cast<uint32_t>(EXCEPTION_ACCESS_VIOLATION));
    const uintptr_t start = reinterpret_cast<uintptr_t>(&Fault);
    EXPECT_GE(fault.address, start);
    EXPECT_LT(fault.address, start + 64);
}

struct SLocks {
    CGuardedMutex outer, inner;
};

void FaultHoldingLocks(void* arg) {
    auto* locks = static_cast<SLocks*>(arg);
    std::lock_guard<CGuardedMutex> again(locks->outer);
    std::lock_guard<CGuardedMutex> first(locks->inner);
    std::lock_guard<CGuardedMutex> second(locks->inner);
    Fault(nullptr);
}

// The jump skips the unlocks of the scoped locks in the abandoned frames;
// the guard gives back what the call took and nothing that was held before.
TEST(GuardedCall, AFaultLeavesNoLockTheCallTookHeld) {
    SLocks locks;
    locks.outer.lock();
    EXPECT_FALSE(GuardedCall(&FaultHoldingLocks, &locks));
    EXPECT_TRUE(tmtest::FreeForAnotherThread(locks.inner));
    EXPECT_FALSE(tmtest::FreeForAnotherThread(locks.outer));
    EXPECT_EQ(CGuardedMutex::HoldCount(), 1u);
    locks.outer.unlock();
    EXPECT_TRUE(tmtest::FreeForAnotherThread(locks.outer));
}

struct SNested {
    bool inner = true;
    int after = 0;
};

void FaultInside(void* arg) {
    auto* nested = static_cast<SNested*>(arg);
    nested->inner = GuardedCall(&Fault, nullptr);
    ++nested->after;
}

TEST(GuardedCall, TheInnermostGuardTakesTheFault) {
    SNested nested;
    EXPECT_TRUE(GuardedCall(&FaultInside, &nested));
    EXPECT_FALSE(nested.inner);
    EXPECT_EQ(nested.after, 1);
}

#ifndef _WIN64
// A frame handler of the 32-bit kind, registered on the stack as a library's
// code registers one, that declines the fault.
struct SFrameHandler {
    SFrameHandler* next;
    void* handler;
};

EXCEPTION_DISPOSITION __cdecl DeclineFault(EXCEPTION_RECORD*, void*, CONTEXT*, void*) {
    return ExceptionContinueSearch;
}

void FaultUnderAFrameHandler(void*) {
    SFrameHandler record{reinterpret_cast<SFrameHandler*>(__readfsdword(0)), reinterpret_cast<void*>(&DeclineFault)};
    __writefsdword(0, reinterpret_cast<DWORD>(&record));
    Fault(nullptr);
    __writefsdword(0, reinterpret_cast<DWORD>(record.next));
}

TEST(GuardedCall, AFaultUnderAFrameHandlerLeavesTheHandlerChainAsItWas) {
    const DWORD before = __readfsdword(0);
    EXPECT_FALSE(GuardedCall(&FaultUnderAFrameHandler, nullptr));
    EXPECT_EQ(__readfsdword(0), before);
    // A chain left pointing into the abandoned frame would send this one astray.
    EXPECT_FALSE(GuardedCall(&Fault, nullptr));
}
#endif

}  // namespace
