/*
 * Keeps ids in a heap array with a separate count and capacity. Growth reallocates and copies the
 * used part, and the copy constructor trims capacity to the count.
 */
#include "core/IdCollection.h"

#include <algorithm>
#include <cstring>

CIdCollection::CIdCollection(uint32_t capacity) : m_Capacity(capacity) {
    if (capacity) m_Ids = std::make_unique<int32_t[]>(capacity);
}

CIdCollection::CIdCollection(const CIdCollection& other) : m_Capacity(other.m_Count), m_Count(other.m_Count) {
    if (m_Count) {
        m_Ids = std::make_unique<int32_t[]>(m_Count);
        // Only the used ids are copied, so the copy's capacity equals its count.
        std::memcpy(m_Ids.get(), other.m_Ids.get(), m_Count * sizeof(int32_t));
    }
}

CIdCollection::~CIdCollection() = default;

int32_t CIdCollection::Find(int32_t id) const {
    for (uint32_t i = 0; i < m_Count; ++i)
        if (m_Ids[i] == id) return static_cast<int32_t>(i);
    return -1;
}

int32_t CIdCollection::Add(int32_t id) {
    InsertAt(static_cast<int32_t>(m_Count), id);
    return static_cast<int32_t>(m_Count);
}

int32_t CIdCollection::GetAt(int32_t position) const {
    if (position < 0 || static_cast<uint32_t>(position) >= m_Count) return -1;
    return m_Ids[position];
}

void CIdCollection::SetCapacity(uint32_t n) {
    uint32_t wanted = std::max(n, m_Count);
    if (wanted == m_Capacity) return;
    std::unique_ptr<int32_t[]> ids;
    if (wanted) {
        ids = std::make_unique<int32_t[]>(wanted);
        if (m_Count) std::memcpy(ids.get(), m_Ids.get(), m_Count * sizeof(int32_t));
    }
    // With a wanted size of 0, the array is released and becomes null.
    m_Ids = std::move(ids);
    m_Capacity = wanted;
}

void CIdCollection::InsertAt(int32_t position, int32_t id) {
    // Out-of-range positions are clamped: a negative one inserts at the front, and one past the
    // count appends.
    uint32_t pos = position < 0 ? 0 : std::min(static_cast<uint32_t>(position), m_Count);
    // Grows by a quarter plus one when full, so capacity goes 0 to 1, 4 to 6 and 8 to 11.
    if (m_Count == m_Capacity) SetCapacity(m_Capacity * 5 / 4 + 1);
    if (pos < m_Count) std::memmove(&m_Ids[pos + 1], &m_Ids[pos], (m_Count - pos) * sizeof(int32_t));
    m_Ids[pos] = id;
    ++m_Count;
}
