// The write end of a pipe as a framework output stream (non-blocking).
#pragma once
#include <windows.h>

#include <wx/stream.h>

class CPipeOutputStream : public wxOutputStream {
public:
    explicit CPipeOutputStream(HANDLE handle);
    ~CPipeOutputStream() override;
    bool Close() override;

protected:
    size_t OnSysWrite(const void* buffer, size_t size) override;

private:
    HANDLE m_Handle;
};
