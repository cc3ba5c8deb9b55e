// A growable array of 32-bit ids (text ids, enumeration values).
#pragma once
#include <cstdint>
#include <memory>

class CIdCollection {
public:
    explicit CIdCollection(uint32_t capacity = 0);
    CIdCollection(const CIdCollection& other);
    CIdCollection& operator=(const CIdCollection&) = delete;
    virtual ~CIdCollection();

    // Position of the first equal id, or -1.
    virtual int32_t Find(int32_t id) const;
    // Appends; returns the new count.
    virtual int32_t Add(int32_t id);

    int32_t GetAt(int32_t position) const;  // -1 outside 0..count-1
    int32_t GetCount() const { return static_cast<int32_t>(m_Count); }
    uint32_t GetCapacity() const { return m_Capacity; }
    // Reallocates to max(n, count); SetCapacity(0) trims to the exact size.
    void SetCapacity(uint32_t n);
    void InsertAt(int32_t position, int32_t id);

protected:
    const int32_t* Ids() const { return m_Ids.get(); }

private:
    uint32_t m_Capacity = 0;
    uint32_t m_Count = 0;
    std::unique_ptr<int32_t[]> m_Ids;
};
