// A file record read back from the temporary record stream.
#pragma once
#include "swscan/QSEFileBasic.h"

class CQSETempFileBasic : public CQSEFileBasic {
public:
    // Reads one record; a failed stream leaves what was read before the failure.
    explicit CQSETempFileBasic(wxInputStream& in);
    ~CQSETempFileBasic() override;

    uint32_t GetSignature() const override { return m_Signature; }
    int32_t GetExeType(uint32_t& type) const override;
    int32_t GetArcType(uint32_t& type) const override;
    void GetExtraDataTypes(CExtraDataTypes& types) const override;

private:
    uint32_t m_ExeType = 0;
    uint32_t m_ArcType = 0;
    uint32_t m_Signature = 0;
    CExtraDataTypes m_Extra;
};
