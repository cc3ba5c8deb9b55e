#include "detect/storage/win/GuardedCall.h"

#include <windows.h>

#include <cstdint>

namespace {

struct SGuard {
    void* jump[5] = {};
    bool active = false;
    bool faulted = false;
};

thread_local SGuard t_Guard;

[[noreturn]] __attribute__((noinline)) void ReturnToGuard() { __builtin_longjmp(t_Guard.jump, 1); }

LONG CALLBACK EndFaultingCall(EXCEPTION_POINTERS* info) {
    SGuard& guard = t_Guard;
    if (!guard.active || !info || !info->ExceptionRecord || !info->ContextRecord) return EXCEPTION_CONTINUE_SEARCH;
    // Only errors: informational and warning codes (debug output, thread
    // names, the C++ runtime's own exceptions) pass on.
    if ((info->ExceptionRecord->ExceptionCode & 0xC0000000u) != 0xC0000000u) return EXCEPTION_CONTINUE_SEARCH;
    guard.active = false;
    guard.faulted = true;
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

// Kept apart so the jump buffer's frame is this function's alone.
__attribute__((noinline)) bool RunArmed(void (*call)(void*), void* arg) {
    SGuard& guard = t_Guard;
    guard.faulted = false;
    if (__builtin_setjmp(guard.jump) == 0) {
        guard.active = true;
        call(arg);
        guard.active = false;
    }
    return !t_Guard.faulted;
}

}  // namespace

bool GuardedCall(void (*call)(void*), void* arg) {
    PVOID handler = AddVectoredExceptionHandler(1, &EndFaultingCall);
    if (!handler) return false;
    const bool ok = RunArmed(call, arg);
    t_Guard.active = false;
    RemoveVectoredExceptionHandler(handler);
    return ok;
}
