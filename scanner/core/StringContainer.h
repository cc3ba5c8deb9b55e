// One range of the text store.
#pragma once
#include <cstdint>
#include <string>

#include "core/IdStringCollection.h"

// One range of text ids, from firstId up to endId, with its own id-to-text collection. Copying is
// deleted.
class CStringContainer {
public:
    CStringContainer(int32_t range, int32_t firstId, int32_t endId);
    virtual ~CStringContainer();
    CStringContainer(const CStringContainer&) = delete;
    CStringContainer& operator=(const CStringContainer&) = delete;

    virtual int32_t FindId(const std::string& text) const;
    // The empty text when the id is not present.
    virtual const std::string& GetString(int32_t id) const;
    virtual bool SetString(int32_t id, const std::string& text);
    virtual int32_t AddString(const std::string& text);

    int32_t GetRange() const { return m_Range; }
    // The range is half-open: firstId is inside and endId is not. For example, a range from 0x1000
    // to 0x200000 holds 0x1FFFFF but not 0x200000.
    bool Holds(int32_t id) const { return id >= m_FirstId && id < m_EndId; }

protected:
    int32_t m_Range;
    int32_t m_FirstId;
    int32_t m_EndId;
    CIdStringCollection m_Strings;
};
