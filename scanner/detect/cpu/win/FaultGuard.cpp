/*
 * Skips one expected faulting instruction. The constructor stores the opcode bytes in per-thread
 * state and installs a first-in-line vectored handler. That handler moves the instruction pointer
 * past a matching fault and sets the flag that Faulted reads. The destructor removes the handler
 * and clears the opcode, disarming the state.
 */
#include "detect/cpu/win/FaultGuard.h"

#include <windows.h>

#include <cstring>

namespace {

struct SArmed {
    const uint8_t* opcode = nullptr;
    size_t length = 0;
    bool faulted = false;
};

// Per-thread, so a guard answers only for faults on its own thread; a second guard on the same
// thread overwrites the first one's state.
thread_local SArmed t_Armed;

bool IsProbeFault(DWORD code) {
    return code == EXCEPTION_PRIV_INSTRUCTION || code == EXCEPTION_ILLEGAL_INSTRUCTION ||
           code == EXCEPTION_ACCESS_VIOLATION;
}

LONG CALLBACK SkipProbeFault(EXCEPTION_POINTERS* info) {
    SArmed& armed = t_Armed;
    if (!armed.opcode || !info || !info->ExceptionRecord || !info->ContextRecord) return EXCEPTION_CONTINUE_SEARCH;
    if (!IsProbeFault(info->ExceptionRecord->ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
    const auto* at = static_cast<const uint8_t*>(info->ExceptionRecord->ExceptionAddress);
    // Only the probe's own instruction: any other fault is not ours to hide.
    if (!at || std::memcmp(at, armed.opcode, armed.length) != 0) return EXCEPTION_CONTINUE_SEARCH;
    armed.faulted = true;
#ifdef _WIN64
    // Resuming at the fault address plus the given length skips the instruction, so length must be
    // the instruction's full size.
    info->ContextRecord->Rip += armed.length;
#else
    info->ContextRecord->Eip += static_cast<DWORD>(armed.length);
#endif
    return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

CFaultGuard::CFaultGuard(const uint8_t* opcode, size_t length) {
    t_Armed = SArmed{opcode, length, false};
    m_Handler = AddVectoredExceptionHandler(1, SkipProbeFault);
}

CFaultGuard::~CFaultGuard() {
    if (m_Handler) RemoveVectoredExceptionHandler(m_Handler);
    t_Armed.opcode = nullptr;
}

bool CFaultGuard::Faulted() const { return t_Armed.faulted; }
