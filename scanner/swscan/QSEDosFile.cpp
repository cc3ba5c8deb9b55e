#include "swscan/QSEDosFile.h"

namespace {

bool SeekFromStart(FILE* f, uint64_t position) {
#ifdef _WIN32
    return _fseeki64(f, static_cast<__int64>(position), SEEK_SET) == 0;
#else
    return fseeko(f, static_cast<off_t>(position), SEEK_SET) == 0;
#endif
}

}  // namespace

CQSEDosFile::CQSEDosFile(const std::string& directory, const std::string& name, uint64_t size,
                         const CffAttribFlags& attributes)
    : CQSEFile(name, size, attributes), m_FullPath(directory + name) {}

CQSEDosFile::~CQSEDosFile() {
    if (m_File) fclose(m_File);
}

int32_t CQSEDosFile::Open() {
    if (m_File) return 0;
    m_File = fopen(m_FullPath.c_str(), "rb");
    m_PositionExact = m_File != nullptr && m_Position == 0;
    return m_File ? 0 : 1;
}

int64_t CQSEDosFile::Seek(uint64_t position) {
    if (!m_File || position > static_cast<uint64_t>(INT64_MAX)) return -1;
    // Readers seek before every block; a seek to where the stream already
    // stands would only cost a system call per block.
    if (position == m_Position && m_PositionExact) return static_cast<int64_t>(position);
    m_PositionExact = false;
    if (!SeekFromStart(m_File, position)) return -1;
    m_Position = position;
    m_PositionExact = true;
    return static_cast<int64_t>(position);
}

int32_t CQSEDosFile::Read(void* buffer, uint32_t count, uint32_t* countRead) {
    *countRead = 0;
    if (!m_File) return -1;
    // The file may have grown since it was listed: stop at the listed size,
    // also when a seek went past it.
    uint64_t left = m_Position < m_Size ? m_Size - m_Position : 0;
    uint32_t wanted = left < count ? static_cast<uint32_t>(left) : count;
    if (wanted == 0) return 0;
    size_t got = fread(buffer, 1, wanted, m_File);
    m_Position += got;
    *countRead = static_cast<uint32_t>(got);
    if (!ferror(m_File)) return 0;
    // Where a failed read left the stream is not known: seek next time.
    m_PositionExact = false;
    return -1;
}
