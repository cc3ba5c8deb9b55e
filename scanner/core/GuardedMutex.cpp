#include "core/GuardedMutex.h"

namespace {

struct SHold {
    CGuardedMutex* mutex;
    uint64_t serial;
};

// Nesting is shallow (the logger's calls take its mutex a few levels deep).
// Holds past the list are only counted: they are released in order as usual,
// but a fault cannot release them.
constexpr size_t kMaxHolds = 64;

// No allocation: a fault may come while the heap is in any state.
thread_local SHold t_Holds[kMaxHolds];
thread_local size_t t_HoldCount = 0;
thread_local size_t t_Unlisted = 0;
thread_local uint64_t t_NextSerial = 0;

}  // namespace

void CGuardedMutex::lock() {
    m_Mutex.lock();
    Record();
}

bool CGuardedMutex::try_lock() {
    if (!m_Mutex.try_lock()) return false;
    Record();
    return true;
}

void CGuardedMutex::unlock() {
    Forget();
    m_Mutex.unlock();
}

void CGuardedMutex::Record() {
    if (t_Unlisted > 0 || t_HoldCount == kMaxHolds) {
        ++t_Unlisted;
        return;
    }
    t_Holds[t_HoldCount++] = SHold{this, t_NextSerial++};
}

void CGuardedMutex::Forget() {
    if (t_Unlisted > 0) {
        --t_Unlisted;
        return;
    }
    // The newest hold of this mutex; an unlock out of order moves the rest down.
    for (size_t i = t_HoldCount; i-- > 0;) {
        if (t_Holds[i].mutex != this) continue;
        for (size_t j = i + 1; j < t_HoldCount; ++j) t_Holds[j - 1] = t_Holds[j];
        --t_HoldCount;
        return;
    }
}

uint64_t CGuardedMutex::HoldMark() { return t_NextSerial; }

void CGuardedMutex::ReleaseHoldsSince(uint64_t mark) {
    for (size_t i = t_HoldCount; i-- > 0;) {
        if (t_Holds[i].serial < mark) continue;
        CGuardedMutex* mutex = t_Holds[i].mutex;
        for (size_t j = i + 1; j < t_HoldCount; ++j) t_Holds[j - 1] = t_Holds[j];
        --t_HoldCount;
        mutex->m_Mutex.unlock();
    }
}

size_t CGuardedMutex::HoldCount() { return t_HoldCount + t_Unlisted; }
