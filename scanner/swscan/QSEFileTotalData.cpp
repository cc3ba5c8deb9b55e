/*
 * Adds the non-empty version strings to an identified record as properties and tracks which
 * indexes were given, so only those count as extra data or are returned.
 */
#include "swscan/QSEFileTotalData.h"

CQSEFileTotalData::CQSEFileTotalData(CQSEDirSearchBasic* search, uint32_t signature, const std::string& realName,
                                     const std::string& description, uint32_t exeType, uint32_t arcType,
                                     const VersionStrings& versionStrings)
    : CQSEFileIdentified(search, signature, realName, description, exeType, arcType) {
    for (int32_t i = 0; i < kVersionStringCount; ++i) {
        // Empty strings are skipped, so their bit stays clear and GetVerString returns empty for
        // those indexes.
        if (versionStrings[static_cast<size_t>(i)].empty()) continue;
        m_Properties[kPropFirstVersionString + static_cast<uint32_t>(i)] = versionStrings[static_cast<size_t>(i)];
        m_VersionSet.SetBit(i);
    }
}

CQSEFileTotalData::~CQSEFileTotalData() = default;

std::string CQSEFileTotalData::GetVerString(int32_t index) const {
    if (index < 0 || index >= kVersionStringCount || !m_VersionSet.IsSet(index)) return {};
    return CQSEFileIdentified::GetVerString(index);
}

void CQSEFileTotalData::GetExtraDataTypes(CExtraDataTypes& types) const {
    CQSEFileIdentified::GetExtraDataTypes(types);
    // Version index i is extra-data item 3 + i. For example, index 0 is item 3, which
    // GetExtraDataText maps back to GetVerString(0).
    for (int32_t i = 0; i < kVersionStringCount; ++i)
        if (m_VersionSet.IsSet(i)) types.SetBit(3 + i);
}
