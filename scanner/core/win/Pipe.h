// An anonymous pipe: read end, then write end; INVALID_HANDLE_VALUE when closed.
#pragma once
#include <windows.h>

class CPipe {
public:
    enum EEnd { kRead = 0, kWrite = 1 };
    CPipe() = default;
    ~CPipe() { Close(); }
    CPipe(const CPipe&) = delete;
    CPipe& operator=(const CPipe&) = delete;

    // Both ends inheritable. Logs a system error on failure.
    bool Create();
    void Close();
    void Close(EEnd end);
    HANDLE Get(EEnd end) const { return m_Handles[end]; }
    // Hands an end over to the caller; the pipe forgets it.
    HANDLE Detach(EEnd end);

private:
    HANDLE m_Handles[2] = {INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE};
};
