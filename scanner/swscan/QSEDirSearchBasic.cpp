/*
 * Gives a directory or archive listing one current file, held in m_pFile, and reads from that file
 * with an optional read-ahead buffer. ReadAt, ReadUInt16 and ReadUInt32 go through that buffer,
 * while ReadFile and SeekFile go straight to the file. Any file that is replaced or closed passes
 * through DeleteOpenFile, which calls RestoreFileTimes after releasing it. MountUnPrelinkedFile
 * puts a generated unprelinked file in place of the open file and keeps the open file in
 * m_pSavedFile. ReMountPrelinkedFile reverses this, so the two calls are meant to be paired.
 */
#include "swscan/QSEDirSearchBasic.h"

#include <algorithm>
#include <cstring>

#include "core/PathHelpers.h"
#include "core/ScanLogger.h"

CQSEDirSearchBasic::~CQSEDirSearchBasic() {
    // Derived parts are gone by now, so the times cannot be put back here;
    // searches that restore times close their file in their own destructor.
    m_pFile.reset();
    m_pSavedFile.reset();
    m_pUnPrelinkedFile.reset();
}

bool CQSEDirSearchBasic::HasAttribute(int32_t) { return false; }
void CQSEDirSearchBasic::GetAccessed(int64_t&) {}
void CQSEDirSearchBasic::GetCreated(int64_t&) {}
int32_t CQSEDirSearchBasic::RestoreFileTimes() { return -1; }

int32_t CQSEDirSearchBasic::GetSize(uint64_t& size) {
    if (!m_pFile) return kErrNoFileOpen;
    size = m_pFile->GetSize();
    return 0;
}

std::string CQSEDirSearchBasic::GetLinkTarget() { return {}; }
uint32_t CQSEDirSearchBasic::GetSizeRatio() { return 1000; }
uint32_t CQSEDirSearchBasic::GetStoredChecksum() { return 0; }
uint32_t CQSEDirSearchBasic::GetArcType() { return 0; }
int32_t CQSEDirSearchBasic::OpenFile(const std::string&) { return -1; }
bool CQSEDirSearchBasic::GetStoredName(std::string&) { return false; }

std::string CQSEDirSearchBasic::GetLongName() { return GetFullName(); }

// The file is released before RestoreFileTimes is called. The base RestoreFileTimes does nothing
// and returns -1, so only overrides restore times.
void CQSEDirSearchBasic::DeleteOpenFile() {
    if (!m_pFile) return;
    m_pFile.reset();
    RestoreFileTimes();
}

void CQSEDirSearchBasic::SetOpenFile(std::unique_ptr<CQSEFile> file) {
    DeleteOpenFile();
    m_pFile = std::move(file);
}

// If the open fails, file still owns the object and frees it on return, so m_pFile stays empty.
int32_t CQSEDirSearchBasic::OpenAsCurrent(std::unique_ptr<CQSEFile> file) {
    DeleteOpenFile();
    const int32_t rc = file->Open();
    if (rc == 0) m_pFile = std::move(file);
    return rc;
}

int32_t CQSEDirSearchBasic::CloseFile() {
    if (!m_pFile) return kErrNoFileOpen;
    DeleteOpenFile();
    return 0;
}

int32_t CQSEDirSearchBasic::ReadFile(void* buffer, uint32_t count, uint32_t* countRead) {
    *countRead = 0;
    if (!m_pFile) return kErrNoFileOpen;
    return m_pFile->Read(buffer, count, countRead);
}

// Succeeds only when Seek reports the exact position asked for; a short or failed seek gives -1.
int32_t CQSEDirSearchBasic::SeekFile(uint64_t position) {
    if (!m_pFile) return kErrNoFileOpen;
    return m_pFile->Seek(position) == static_cast<int64_t>(position) ? 0 : -1;
}

int32_t CQSEDirSearchBasic::GetFilePosition(uint64_t& position) {
    if (!m_pFile) return kErrNoFileOpen;
    position = m_pFile->GetPosition();
    return 0;
}

int32_t CQSEDirSearchBasic::GetOpenFileSize(uint64_t& size) const {
    if (!m_pFile) return kErrNoFileOpen;
    size = m_pFile->GetSize();
    return 0;
}

// A size of 0 leaves no buffer, so ReadAt reads the file directly. Offset and fill are reset so
// bytes from an earlier buffer are never served.
void CQSEDirSearchBasic::SetReadAhead(uint32_t size) {
    m_pReadAhead.reset(size ? new uint8_t[size] : nullptr);
    m_ReadAheadCapacity = size;
    m_ReadAheadOffset = 0;
    m_ReadAheadFill = 0;
}

int32_t CQSEDirSearchBasic::FreeReadAhead() {
    m_pReadAhead.reset();
    m_ReadAheadCapacity = 0;
    m_ReadAheadOffset = 0;
    m_ReadAheadFill = 0;
    return 0;
}

int32_t CQSEDirSearchBasic::ReadAt(uint64_t& position, void* destination, uint32_t count,
                                   uint32_t* countRead) {
    *countRead = 0;
    if (!m_pFile) return kErrNoFileOpen;
    if (!m_pReadAhead) {
        if (m_pFile->Seek(position) != static_cast<int64_t>(position)) return -1;
        int32_t rc = m_pFile->Read(destination, count, countRead);
        position += *countRead;
        return rc;
    }
    auto* out = static_cast<uint8_t*>(destination);
    int32_t result = 0;
    // Copies whatever the buffer holds at position, else refills the whole buffer from position.
    // Example: offset 1000, fill 4096, position 5000, count 200 copies 96 bytes, then refills from
    // 5096 for the remaining 104.
    while (count > 0) {
        if (position >= m_ReadAheadOffset && position - m_ReadAheadOffset < m_ReadAheadFill) {
            uint64_t inBuffer = m_ReadAheadFill - (position - m_ReadAheadOffset);
            uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(inBuffer, count));
            memcpy(out, m_pReadAhead.get() + (position - m_ReadAheadOffset), n);
            position += n;
            out += n;
            *countRead += n;
            count -= n;
            continue;
        }
        if (m_pFile->Seek(position) != static_cast<int64_t>(position)) return -1;
        uint32_t got = 0;
        result = m_pFile->Read(m_pReadAhead.get(), m_ReadAheadCapacity, &got);
        m_ReadAheadOffset = position;
        m_ReadAheadFill = got;
        // End of file or a failed read stops the loop; countRead holds the bytes copied so far.
        if (got == 0) return result;
    }
    return result;
}

int32_t CQSEDirSearchBasic::ReadUInt16(uint64_t position, uint16_t& value) {
    value = 0;
    uint8_t bytes[2];
    // Reads each byte through ReadAt so the read-ahead buffer is used; a missing byte gives
    // kErrPastEnd with value left 0.
    for (int i = 0; i < 2; ++i) {
        uint64_t p = position + static_cast<uint64_t>(i);
        uint32_t got = 0;
        int32_t rc = ReadAt(p, &bytes[i], 1, &got);
        if (rc != 0) return rc;
        if (got != 1) return kErrPastEnd;
    }
    // Little-endian: bytes 0x34, 0x12 give 0x1234.
    value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return 0;
}

int32_t CQSEDirSearchBasic::ReadUInt32(uint64_t position, uint32_t& value) {
    value = 0;
    uint16_t low = 0, high = 0;
    int32_t rc = ReadUInt16(position, low);
    if (rc != 0) return rc;
    rc = ReadUInt16(position + 2, high);
    if (rc != 0) return rc;
    // Low word first: bytes 78 56 34 12 give 0x12345678.
    value = low | (static_cast<uint32_t>(high) << 16);
    return 0;
}

bool CQSEDirSearchBasic::IsDirectoryMember() {
    std::string name = GetFullName();
    return EndsWithPathSeparator(name);
}

std::string CQSEDirSearchBasic::GetShortNameOrName() {
    return m_ShortName.empty() ? GetFullName() : m_ShortName;
}

// Repeated calls return true once mounted. The unprelinked file is generated only when none exists
// yet. An open file is required because it is moved into m_pSavedFile for the remount.
bool CQSEDirSearchBasic::MountUnPrelinkedFile() {
    if (m_UnPrelinkedMounted) return true;
    if (!m_pUnPrelinkedFile && !VGenerateUnPrelinkedFile()) return false;
    if (!m_pUnPrelinkedFile) return false;
    if (!m_pFile) {
        LogDebug("%s: Failed to backup CQSEFile pointer for %s.", "CQSEDirSearchBasic::MountUnPrelinkedFile",
                 GetFullName().c_str());
        return false;
    }
    m_pSavedFile = std::move(m_pFile);
    m_pFile = std::move(m_pUnPrelinkedFile);
    m_UnPrelinkedMounted = true;
    return true;
}

bool CQSEDirSearchBasic::ReMountPrelinkedFile() {
    if (!m_pSavedFile) {
        LogDebug("%s: failed to remount original prelinke file %s, null CQSEDirSearchBasic pointer",
                 "CQSEDirSearchBasic::ReMountPrelinkedFile", m_ShortName.c_str());
        return false;
    }
    // Closes the unprelinked file, then puts the saved file back and lets the derived class delete
    // the generated file.
    DeleteOpenFile();
    m_pFile = std::move(m_pSavedFile);
    m_pUnPrelinkedFile.reset();
    m_UnPrelinkedMounted = false;
    VDeleteUnPrelinkedFile();
    return true;
}
