// A file opened for reading at explicit offsets: each read is one system
// call (and a seek only where the last read did not end), with no stream
// buffer to discard.
#pragma once
#include <cstdint>
#include <string>

class CReadOnlyFile {
public:
    CReadOnlyFile() = default;
    ~CReadOnlyFile() { Close(); }
    CReadOnlyFile(const CReadOnlyFile&) = delete;
    CReadOnlyFile& operator=(const CReadOnlyFile&) = delete;

    // path in the platform's narrow encoding; false when it cannot be opened.
    bool Open(const std::string& path);
    bool IsOpen() const { return m_Handle != kClosed; }
    void Close();
    // Up to count bytes from offset into buffer; got falls short only at the
    // end of the file. false on a read error (got then holds what was read).
    bool ReadAt(uint64_t offset, void* buffer, uint32_t count, uint32_t& got);

private:
    static constexpr intptr_t kClosed = -1;
    intptr_t m_Handle = kClosed;  // a HANDLE on Windows, a descriptor elsewhere
    uint64_t m_Pointer = 0;       // where the handle's own pointer stands (Windows)
};
