// A readable file behind an entry of a directory or archive listing.
#pragma once
#include <cstdint>
#include <string>

#include "swscan/ffAttribBits.h"

class CQSEFile {
public:
    CQSEFile(const std::string& name, uint64_t size, const CffAttribFlags& attributes)
        : m_Name(name), m_Size(size), m_Attributes(attributes) {}
    virtual ~CQSEFile() = default;
    CQSEFile(const CQSEFile&) = delete;
    CQSEFile& operator=(const CQSEFile&) = delete;

    // 0 on success.
    virtual int32_t Open() = 0;
    // The position reached, -1 on failure.
    virtual int64_t Seek(uint64_t position) = 0;
    // 0, or -1 on a read error; never reports bytes beyond the listed size.
    virtual int32_t Read(void* buffer, uint32_t count, uint32_t* countRead) = 0;

    const std::string& GetName() const { return m_Name; }
    uint64_t GetSize() const { return m_Size; }
    uint64_t GetPosition() const { return m_Position; }
    const CffAttribFlags& GetAttributes() const { return m_Attributes; }

protected:
    std::string m_Name;
    uint64_t m_Size;
    uint64_t m_Position = 0;
    CffAttribFlags m_Attributes;
};
