// A recursive mutex that a fault ending a guarded call never leaves held.
// The jump back to the guard skips the scoped locks of the abandoned frames,
// so each thread keeps a list of what it took of these mutexes; after a fault
// the guard releases what its call took, and what was held before the call
// stays held.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>

class CGuardedMutex {
public:
    CGuardedMutex() = default;
    CGuardedMutex(const CGuardedMutex&) = delete;
    CGuardedMutex& operator=(const CGuardedMutex&) = delete;

    void lock();
    bool try_lock();
    void unlock();

    // The guard's side, for the calling thread: a mark taken when a call
    // begins, and the release of every hold taken since that mark.
    static uint64_t HoldMark();
    static void ReleaseHoldsSince(uint64_t mark);
    // How many holds the calling thread has (tests and diagnostics).
    static size_t HoldCount();

private:
    void Record();
    void Forget();

    std::recursive_mutex m_Mutex;
};
