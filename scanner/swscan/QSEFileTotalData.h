// An identified file with version strings.
#pragma once
#include <array>

#include "core/VERDLLDataTypes.h"
#include "swscan/QSEFileIdentified.h"

// An identified record that also carries up to kVersionStringCount version strings, indexed as in
// the array passed to the constructor.
class CQSEFileTotalData : public CQSEFileIdentified {
public:
    using VersionStrings = std::array<std::string, kVersionStringCount>;

    CQSEFileTotalData(CQSEDirSearchBasic* search, uint32_t signature, const std::string& realName,
                      const std::string& description, uint32_t exeType, uint32_t arcType,
                      const VersionStrings& versionStrings);
    ~CQSEFileTotalData() override;

    std::string GetVerString(int32_t index) const override;
    void GetExtraDataTypes(CExtraDataTypes& types) const override;

private:
    // One bit per version index that received a non-empty string. GetVerString and
    // GetExtraDataTypes both consult it.
    CVERDLLDataTypes m_VersionSet;
};
