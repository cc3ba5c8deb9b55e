// Runs one faulting instruction safely: while the guard lives, a fault on
// exactly the expected opcode bytes is skipped and remembered instead of
// ending the process (mingw has no structured exception handling).
#pragma once
#include <cstddef>
#include <cstdint>

class CFaultGuard {
public:
    // opcode: the bytes of the one instruction that may fault.
    CFaultGuard(const uint8_t* opcode, size_t length);
    ~CFaultGuard();
    CFaultGuard(const CFaultGuard&) = delete;
    CFaultGuard& operator=(const CFaultGuard&) = delete;

    // False when no handler could be installed: then the probe must not run.
    bool IsArmed() const { return m_Handler != nullptr; }
    bool Faulted() const;

private:
    void* m_Handler = nullptr;
};
