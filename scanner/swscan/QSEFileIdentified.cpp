/*
 * Stores the results of the per-file work (signature, real name, description, exe and archive
 * types) in a record, and reports which extra data items it carries.
 */
#include "swscan/QSEFileIdentified.h"

CQSEFileIdentified::CQSEFileIdentified(CQSEDirSearchBasic* search, uint32_t signature, const std::string& realName,
                                       const std::string& description, uint32_t exeType, uint32_t arcType)
    : CQSEFileBasic(search), m_Signature(signature), m_ExeType(exeType), m_ArcType(arcType) {
    if (!realName.empty()) m_Properties[kPropRealName] = realName;
    if (!description.empty()) m_Properties[kPropDescription] = description;
    // Exe types 0 and 1 leave the executable bit unset; every other type sets it.
    if (exeType != 0 && exeType != 1) m_FileAttr.SetBit(kAttrHoldsExecutable);
    m_FileAttr.ClearBit(kAttrDirectory);
}

CQSEFileIdentified::~CQSEFileIdentified() = default;

int32_t CQSEFileIdentified::GetExeType(uint32_t& type) const {
    type = m_ExeType;
    return 0;
}

int32_t CQSEFileIdentified::GetArcType(uint32_t& type) const {
    type = m_ArcType;
    return 0;
}

// The item bits match GetExtraDataText: bit 0 when the short name differs, bit 1 for a real name
// and bit 2 for a description, each set only when that property is not empty.
void CQSEFileIdentified::GetExtraDataTypes(CExtraDataTypes& types) const {
    types.ClearAll();
    if (!GetProperty(kPropRealName).empty()) types.SetBit(1);
    if (!GetProperty(kPropDescription).empty()) types.SetBit(2);
    if (!HasSameShortName()) types.SetBit(0);
}
