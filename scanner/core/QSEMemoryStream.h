// A CQSEStream over a heap buffer of fixed capacity.
#pragma once
#include <memory>

#include "core/QSEStream.h"

class CQSEMemoryStream : public CQSEStream {
public:
    explicit CQSEMemoryStream(size_t capacity);
    ~CQSEMemoryStream() override;

    int64_t Tell() override { return static_cast<int64_t>(m_Position); }
    // The end of the data written: the furthest position any write reached.
    int64_t GetLength() override { return static_cast<int64_t>(m_Length); }
    int32_t Seek(int64_t position) override;
    int32_t Flush() override { return m_Error; }
    int32_t Read(void* buffer, size_t n) override;
    int32_t Write(const void* buffer, size_t n) override;

    uint8_t* GetBuffer() { return m_Buffer.get(); }
    const uint8_t* GetBuffer() const { return m_Buffer.get(); }
    size_t GetCapacity() const { return m_Capacity; }

private:
    std::unique_ptr<uint8_t[]> m_Buffer;
    size_t m_Position = 0;
    size_t m_Capacity;
    size_t m_Length = 0;
};
