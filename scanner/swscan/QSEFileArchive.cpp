#include "swscan/QSEFileArchive.h"

#include <cctype>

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

int32_t CQSEFileArchive::GetExeType(uint32_t& type) const {
    std::string ext = GetExtension();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    type = ext == "class" ? kExeJavaClass : 0;
    return 0;
}
