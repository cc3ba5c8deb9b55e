/*
 * Builds archive-member records from the current entry of an archive search, taking the stored
 * checksum and size ratio from it. It reports the scaled size, that checksum as signature, and the
 * Java class type for ".class" names.
 */
#include "swscan/QSEFileArchive.h"

#include "core/TextHelpers.h"
#include "swscan/QSEDirSearchBasic.h"

CQSEFileArchive::CQSEFileArchive(CQSEDirSearchBasic* search) : CQSEFileBasic(search) {
    m_FileAttr.SetBit(kAttrArchiveMember);
    m_FileAttr.ClearBit(kAttrDirectory);
    if (search) {
        m_StoredChecksum = search->GetStoredChecksum();
        m_SizeRatio = search->GetSizeRatio();
    }
}

CQSEFileArchive::~CQSEFileArchive() = default;

uint64_t CQSEFileArchive::GetSize() const {
    // The ratio is read as a signed 32-bit value, so one with its top bit set counts as negative
    // and gives 0.
    const int64_t ratio = static_cast<int32_t>(m_SizeRatio);
    if (ratio <= 0) return 0;
    // Split so that the product cannot overflow for any size a header holds.
    const uint64_t r = static_cast<uint64_t>(ratio);
    // Example: m_Size 2500 and ratio 500 give 2500/1000*500 = 1000 plus 500*500/1000 = 250, so
    // 1250, half the unpacked size.
    return m_Size / 1000 * r + m_Size % 1000 * r / 1000;
}

int32_t CQSEFileArchive::GetExeType(uint32_t& type) const {
    type = EqualNoCase(GetExtension(), "class") ? kExeJavaClass : 0;
    return 0;
}
