// mingw has no __try. The guard is the process's unhandled-exception filter
// for the length of the call: the system asks it only after every frame
// handler of the faulting thread has declined, so a library's own handlers
// keep their exceptions. The filter sends a faulting guarded thread back to
// its guard with a jump; other threads and unguarded faults go to the
// filter that was there before.
#include <windows.h>

#include <mutex>

#include "core/GuardedCall.h"
#include "core/GuardedMutex.h"

namespace {

struct SGuardFrame {
    void* jump[5] = {};
    SGuardFrame* outer = nullptr;
    SGuardedFault fault;
    // The thread's CGuardedMutex holds when the call began.
    uint64_t holdMark = 0;
#ifndef _WIN64
    // The thread's chain of frame handlers: the jump leaves the frames that
    // registered handlers after the guard, so the chain must not point there.
    DWORD handlerChain = 0;
#endif
};

// The innermost armed guard of this thread, and the one a fault returns to.
thread_local SGuardFrame* t_Innermost = nullptr;
thread_local SGuardFrame* t_Landing = nullptr;

std::mutex g_FilterMutex;
int g_ArmedCount = 0;
LPTOP_LEVEL_EXCEPTION_FILTER g_PreviousFilter = nullptr;

[[noreturn]] __attribute__((noinline)) void ReturnToGuard() { __builtin_longjmp(t_Landing->jump, 1); }

LONG WINAPI EndUnhandledFault(EXCEPTION_POINTERS* info) {
    SGuardFrame* frame = t_Innermost;
    // Only errors: informational and warning codes (the C++ runtime's own
    // exceptions among them) are the previous filter's.
    if (!frame || !info || !info->ExceptionRecord || !info->ContextRecord ||
        (info->ExceptionRecord->ExceptionCode & 0xC0000000u) != 0xC0000000u) {
        LPTOP_LEVEL_EXCEPTION_FILTER previous = g_PreviousFilter;
        return previous ? previous(info) : EXCEPTION_CONTINUE_SEARCH;
    }
    t_Innermost = frame->outer;
    t_Landing = frame;
    frame->fault.code = static_cast<uint32_t>(info->ExceptionRecord->ExceptionCode);
    frame->fault.address = reinterpret_cast<uintptr_t>(info->ExceptionRecord->ExceptionAddress);
    // Resume in a function that jumps back to the guard, on an aligned stack
    // below the faulting frame.
#ifdef _WIN64
    info->ContextRecord->Rsp = ((info->ContextRecord->Rsp - 256) & ~static_cast<DWORD64>(15)) - 8;
    info->ContextRecord->Rip = reinterpret_cast<DWORD64>(&ReturnToGuard);
#else
    info->ContextRecord->Esp = ((info->ContextRecord->Esp - 256) & ~static_cast<DWORD>(15)) - 4;
    info->ContextRecord->Eip = reinterpret_cast<DWORD>(&ReturnToGuard);
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

// The filter is the process's while any thread holds a guard; the thread's
// frame is armed for exactly the object's life.
class CArmedGuard {
public:
    explicit CArmedGuard(SGuardFrame& frame) : m_Frame(frame) {
        {
            std::lock_guard<std::mutex> lock(g_FilterMutex);
            if (g_ArmedCount++ == 0) g_PreviousFilter = SetUnhandledExceptionFilter(&EndUnhandledFault);
        }
        m_Frame.outer = t_Innermost;
        t_Innermost = &m_Frame;
    }
    ~CArmedGuard() {
        // After a fault the filter has already unlinked this frame.
        if (t_Innermost == &m_Frame) t_Innermost = m_Frame.outer;
        std::lock_guard<std::mutex> lock(g_FilterMutex);
        if (--g_ArmedCount == 0) {
            SetUnhandledExceptionFilter(g_PreviousFilter);
            g_PreviousFilter = nullptr;
        }
    }
    CArmedGuard(const CArmedGuard&) = delete;
    CArmedGuard& operator=(const CArmedGuard&) = delete;

private:
    SGuardFrame& m_Frame;
};

// Kept apart so the jump buffer's frame is this function's alone.
__attribute__((noinline)) bool RunArmed(SGuardFrame& frame, void (*call)(void*), void* arg) {
#ifndef _WIN64
    frame.handlerChain = __readfsdword(0);
#endif
    frame.holdMark = CGuardedMutex::HoldMark();
    if (__builtin_setjmp(frame.jump) != 0) {
#ifndef _WIN64
        __writefsdword(0, frame.handlerChain);
#endif
        // The jump skipped the unlocks of the abandoned frames.
        CGuardedMutex::ReleaseHoldsSince(frame.holdMark);
        return false;
    }
    call(arg);
    return true;
}

}  // namespace

bool GuardedCall(void (*call)(void*), void* arg, SGuardedFault* fault) {
    SGuardFrame frame;
    CArmedGuard armed(frame);
    const bool completed = RunArmed(frame, call, arg);
    if (!completed && fault) *fault = frame.fault;
    return completed;
}
