/*
 * Wraps a C library FILE, opened through OSOpenFile, as a CQSEStream with 64-bit positions. Errors
 * are sticky: seeks, reads, writes and flushes do nothing once m_Error is set, and after each
 * library call TakeFileError replaces m_Error with the file's error indicator.
 */
#include "core/QSEFileStream.h"

#include <cerrno>
#include <cstring>

#include "core/OSUtils.h"
#include "core/ScanLogger.h"
#include "core/TextHelpers.h"

namespace {

// 64-bit positions everywhere: Windows' long is 32 bits.
int64_t FileTell(FILE* file) {
#ifdef _WIN32
    return _ftelli64(file);
#else
    return static_cast<int64_t>(ftello(file));
#endif
}

int FileSeek(FILE* file, int64_t position, int origin) {
#ifdef _WIN32
    return _fseeki64(file, position, origin);
#else
    return fseeko(file, static_cast<off_t>(position), origin);
#endif
}

}  // namespace

CQSEFileStream::CQSEFileStream(const std::string& fileName, const std::string& mode) : m_FileName(fileName) {
    // errno is cleared so the value logged after a failed stream setup comes from this open.
    errno = 0;
    m_File = OSOpenFile(fileName, mode.c_str());
    if (!m_File) {
        m_Error = kQSEErrFileOpen;
        // A share may be named with its user and password.
        LogDebug("CQSEFileStream::CQSEFileStream() failed to open file %s with mode %s.",
                 fileName.c_str(), mode.c_str());
        return;
    }
    // The destructor closes only a file that this stream opened.
    m_OpenedByUs = true;
    if (ferror(m_File)) {
        m_Error = ferror(m_File);
        const int lastError = errno;
        LogDebug("CQSEFileStream::CQSEFileStream(%s, %s) failed to create a file stream. Error Code: (%lu %s)",
                 fileName.c_str(), mode.c_str(), static_cast<unsigned long>(lastError),
                 strerror(lastError));
        return;
    }
    LogDebug("CQSEFileStream::CQSEFileStream(%s, %s) successfully created a file stream.",
             fileName.c_str(), mode.c_str());
}

CQSEFileStream::~CQSEFileStream() {
    if (m_OpenedByUs && m_File) fclose(m_File);
}

// Takes the file's error indicator, not errno, so a failure that leaves the indicator clear needs
// the extra checks in SeekFile and Write; without a file this yields kQSEErrFileOpen.
void CQSEFileStream::TakeFileError() { m_Error = m_File ? ferror(m_File) : kQSEErrFileOpen; }

// A seek that fails without setting the file's error indicator (a negative
// position, say) still counts as an error.
bool CQSEFileStream::SeekFile(int64_t position, int origin) {
    errno = 0;
    const int rc = FileSeek(m_File, position, origin);
    TakeFileError();
    if (rc != 0 && m_Error == 0) m_Error = errno != 0 ? errno : -1;
    return m_Error == 0;
}

int64_t CQSEFileStream::Tell() { return m_File ? FileTell(m_File) : -1; }

// Finds the length by seeking to the end, reading the position there and seeking back to the
// remembered position; a failure at any step returns -1.
int64_t CQSEFileStream::GetLength() {
    if (m_Error != 0 || !m_File) return -1;
    const int64_t position = FileTell(m_File);
    if (position < 0 || !SeekFile(0, SEEK_END)) return -1;
    const int64_t length = FileTell(m_File);
    if (!SeekFile(position, SEEK_SET)) return -1;
    return length;
}

int32_t CQSEFileStream::Seek(int64_t position) {
    if (m_Error == 0) SeekFile(position, SEEK_SET);
    return m_Error;
}

int32_t CQSEFileStream::Flush() {
    if (m_Error == 0) {
        fflush(m_File);
        TakeFileError();
    }
    return m_Error;
}

int32_t CQSEFileStream::Read(void* buffer, size_t n) {
    if (m_Error == 0) {
        const size_t got = fread(buffer, 1, n, m_File);
        TakeFileError();
        // A read that ends early without a file error is still a failure.
        if (m_Error == 0 && got < n) m_Error = kQSEErrShortRead;
    }
    // On any error the whole buffer is zeroed, so callers never see partial data.
    if (m_Error != 0 && n > 0) memset(buffer, 0, n);
    return m_Error;
}

int32_t CQSEFileStream::Write(const void* buffer, size_t n) {
    if (m_Error == 0) {
        errno = 0;
        const size_t put = fwrite(buffer, 1, n, m_File);
        TakeFileError();
        if (m_Error == 0 && put < n) m_Error = errno != 0 ? errno : -1;
    }
    return m_Error;
}
