// The read end of a pipe as a framework input stream.
#pragma once
#include <windows.h>

#include <wx/stream.h>

class CPipeInputStream : public wxInputStream {
public:
    explicit CPipeInputStream(HANDLE handle) : m_Handle(handle) {}
    ~CPipeInputStream() override;
    bool CanRead() const override;
    // Bytes waiting in the pipe; false when the query fails (the stream is
    // then closed and at its end).
    bool BytesWaiting(DWORD& count);

protected:
    size_t OnSysRead(void* buffer, size_t size) override;

private:
    void CloseHandleNow();
    HANDLE m_Handle;
};
