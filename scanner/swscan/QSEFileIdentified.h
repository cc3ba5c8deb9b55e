// A file that went through the per-file work: signature and types.
#pragma once
#include "swscan/QSEFileBasic.h"

// The values are fixed at construction. The three getters return them instead of the base record's
// defaults, and an empty real name or description is not stored as a property.
class CQSEFileIdentified : public CQSEFileBasic {
public:
    CQSEFileIdentified(CQSEDirSearchBasic* search, uint32_t signature, const std::string& realName,
                       const std::string& description, uint32_t exeType, uint32_t arcType);
    ~CQSEFileIdentified() override;

    uint32_t GetSignature() const override { return m_Signature; }
    int32_t GetExeType(uint32_t& type) const override;
    int32_t GetArcType(uint32_t& type) const override;
    void GetExtraDataTypes(CExtraDataTypes& types) const override;

protected:
    uint32_t m_Signature;
    uint32_t m_ExeType;
    uint32_t m_ArcType;
};
