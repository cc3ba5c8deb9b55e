// A file of the local file system, opened read-only.
#pragma once
#include <cstdio>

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
    std::string m_FullPath;
    FILE* m_File = nullptr;
    bool m_PositionExact = false;  // the stream stands at m_Position
};
