// A file of the local file system, opened read-only.
#pragma once
#include <memory>

#include "core/ReadOnlyFile.h"
#include "swscan/QSEFile.h"

class CQSEDosFile : public CQSEFile {
public:
    // directory ends with a separator (or is empty).
    CQSEDosFile(const std::string& directory, const std::string& name, uint64_t size,
                const CffAttribFlags& attributes);
    ~CQSEDosFile() override;

    // 0 when opened, 1 otherwise.
    int32_t Open() override;
    int64_t Seek(uint64_t position) override;
    int32_t Read(void* buffer, uint32_t count, uint32_t* countRead) override;

    const std::string& GetFullPath() const { return m_FullPath; }

private:
    // Small reads (record headers, resource entries) are served from one
    // block read ahead, as a stream buffer would, but kept across seeks.
    static constexpr uint32_t kBlockBytes = 4096;
    bool BlockHolds(uint64_t position, uint32_t count) const;
    bool FillBlock(uint64_t position);

    std::string m_FullPath;
    CReadOnlyFile m_File;
    std::unique_ptr<uint8_t[]> m_Block;
    uint64_t m_BlockStart = 0;
    uint32_t m_BlockFill = 0;
};
