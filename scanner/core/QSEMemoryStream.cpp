/*
 * Keeps a fixed-capacity, zero-initialised byte buffer as a stream whose length is the highest
 * position written. Reads must lie wholly inside that length and writes inside the capacity;
 * either failure sets a sticky error.
 */
#include "core/QSEMemoryStream.h"

#include <algorithm>
#include <cstring>
#include <new>

CQSEMemoryStream::CQSEMemoryStream(size_t capacity)
    : m_Buffer(new (std::nothrow) uint8_t[capacity > 0 ? capacity : 1]()), m_Capacity(capacity) {
    if (!m_Buffer) {
        m_Capacity = 0;
        m_Error = kQSEErrWriteBeyondCapacity;
    }
}

CQSEMemoryStream::~CQSEMemoryStream() = default;

int32_t CQSEMemoryStream::Seek(int64_t position) {
    if (m_Error != 0) return m_Error;
    // A position equal to the capacity is rejected, though writing can reach it.
    if (position < 0 || static_cast<uint64_t>(position) >= m_Capacity)
        m_Error = kQSEErrSeekBeyondCapacity;
    else
        m_Position = static_cast<size_t>(position);
    return m_Error;
}

int32_t CQSEMemoryStream::Read(void* buffer, size_t n) {
    if (m_Error == 0) {
        const size_t available = m_Position < m_Length ? m_Length - m_Position : 0;
        if (n > available) {
            m_Error = kQSEErrReadBeyondData;
        } else if (n > 0) {
            memcpy(buffer, m_Buffer.get() + m_Position, n);
            m_Position += n;
        }
    }
    if (m_Error != 0 && n > 0) memset(buffer, 0, n);
    return m_Error;
}

int32_t CQSEMemoryStream::Write(const void* buffer, size_t n) {
    if (m_Error != 0) return m_Error;
    // The position never exceeds the capacity, so the subtraction cannot wrap.
    if (n > m_Capacity - m_Position) {
        m_Error = kQSEErrWriteBeyondCapacity;
        return m_Error;
    }
    if (n > 0) memcpy(m_Buffer.get() + m_Position, buffer, n);
    m_Position += n;
    // A rewrite after a rewind must not count its bytes twice.
    m_Length = std::max(m_Length, m_Position);
    return m_Error;
}
