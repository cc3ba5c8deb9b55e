// A member of an archive.
#pragma once
#include "swscan/QSEFileBasic.h"

class CQSEFileArchive : public CQSEFileBasic {
public:
    explicit CQSEFileArchive(CQSEDirSearchBasic* search);
    ~CQSEFileArchive() override;

    // The member's share of the archive: its unpacked size scaled by the size
    // ratio (thousandths), 0 for a ratio that reads as negative.
    uint64_t GetSize() const override;
    uint32_t GetSignature() const override { return m_StoredChecksum; }
    int32_t GetExeType(uint32_t& type) const override;
    uint32_t GetSizeRatio() const { return m_SizeRatio; }

private:
    uint32_t m_StoredChecksum = 0;
    uint32_t m_SizeRatio = 0;
};
