#include "core/ReadOnlyFile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
HANDLE AsHandle(intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

// Moves the handle's pointer only when it stands elsewhere, then reads from
// it: under Wine a read given its offset costs a server round trip besides.
bool ReadChunkAt(intptr_t handle, uint64_t offset, uint8_t* buffer, uint32_t count, uint32_t& got,
                 uint64_t& pointer) {
    if (offset != pointer) {
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(offset);
        pointer = UINT64_MAX;  // not known after a failure
        if (!::SetFilePointerEx(AsHandle(handle), to, nullptr, FILE_BEGIN)) return false;
        pointer = offset;
    }
    DWORD read = 0;
    const bool ok = ::ReadFile(AsHandle(handle), buffer, count, &read, nullptr) != 0;
    got = read;
    pointer = ok ? pointer + read : UINT64_MAX;
    return ok;
}
#else
bool ReadChunkAt(intptr_t handle, uint64_t offset, uint8_t* buffer, uint32_t count, uint32_t& got, uint64_t&) {
    ssize_t read;
    do {
        read = ::pread(static_cast<int>(handle), buffer, count, static_cast<off_t>(offset));
    } while (read < 0 && errno == EINTR);
    got = read > 0 ? static_cast<uint32_t>(read) : 0;
    return read >= 0;
}
#endif

}  // namespace

bool CReadOnlyFile::Open(const std::string& path) {
    Close();
#ifdef _WIN32
    // Nobody else is kept from writing, renaming or deleting the file, and the
    // handle is not inherited by programs the scanner starts.
    HANDLE handle = ::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    m_Handle = reinterpret_cast<intptr_t>(handle);
#else
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    m_Handle = fd;
#endif
    m_Pointer = 0;
    return true;
}

void CReadOnlyFile::Close() {
    if (!IsOpen()) return;
#ifdef _WIN32
    ::CloseHandle(AsHandle(m_Handle));
#else
    ::close(static_cast<int>(m_Handle));
#endif
    m_Handle = kClosed;
}

bool CReadOnlyFile::ReadAt(uint64_t offset, void* buffer, uint32_t count, uint32_t& got) {
    got = 0;
    // A disk file's read comes back short only at its end: no second call to
    // learn that.
    return IsOpen() && ReadChunkAt(m_Handle, offset, static_cast<uint8_t*>(buffer), count, got, m_Pointer);
}
