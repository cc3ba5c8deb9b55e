#include "swscan/QSEDosFile.h"

#include <algorithm>
#include <cstring>

CQSEDosFile::CQSEDosFile(const std::string& directory, const std::string& name, uint64_t size,
                         const CffAttribFlags& attributes)
    : CQSEFile(name, size, attributes), m_FullPath(directory + name) {}

CQSEDosFile::~CQSEDosFile() = default;

int32_t CQSEDosFile::Open() {
    if (m_File.IsOpen()) return 0;
    return m_File.Open(m_FullPath) ? 0 : 1;
}

int64_t CQSEDosFile::Seek(uint64_t position) {
    // Reads name their offset: a seek only moves the position.
    if (!m_File.IsOpen() || position > static_cast<uint64_t>(INT64_MAX)) return -1;
    m_Position = position;
    return static_cast<int64_t>(position);
}

bool CQSEDosFile::BlockHolds(uint64_t position, uint32_t count) const {
    return m_Block && position >= m_BlockStart && position - m_BlockStart + count <= m_BlockFill;
}

bool CQSEDosFile::FillBlock(uint64_t position) {
    if (!m_Block) m_Block = std::make_unique<uint8_t[]>(kBlockBytes);
    m_BlockStart = position;
    m_BlockFill = 0;
    return m_File.ReadAt(position, m_Block.get(), kBlockBytes, m_BlockFill);
}

int32_t CQSEDosFile::Read(void* buffer, uint32_t count, uint32_t* countRead) {
    *countRead = 0;
    if (!m_File.IsOpen()) return -1;
    // The file may have grown since it was listed: stop at the listed size,
    // also when a seek went past it.
    const uint64_t left = m_Position < m_Size ? m_Size - m_Position : 0;
    const uint32_t wanted = left < count ? static_cast<uint32_t>(left) : count;
    if (wanted == 0) return 0;
    uint32_t got = 0;
    if (wanted >= kBlockBytes) {
        if (!m_File.ReadAt(m_Position, buffer, wanted, got)) return -1;
    } else {
        if (!BlockHolds(m_Position, wanted) && !FillBlock(m_Position)) return -1;
        // Within the block now (a fill starts at the position), short only at the file's end.
        const uint32_t skip = static_cast<uint32_t>(m_Position - m_BlockStart);
        got = std::min(wanted, m_BlockFill - skip);
        if (got) memcpy(buffer, m_Block.get() + skip, got);
    }
    m_Position += got;
    *countRead = got;
    return 0;
}
