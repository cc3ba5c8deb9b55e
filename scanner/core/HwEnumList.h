// An enumeration list of the definitions file: entry values and their text ids.
#pragma once
#include <cstdint>
#include <memory>

#include "core/IdCollection.h"
#include "core/SortedIdCollection.h"

class CParameters;
class CStringRepository;

class CHwEnumList {
public:
    // values null: entry n has the value n. Both collections are trimmed.
    CHwEnumList(const CStringRepository& strings, int32_t listId, std::unique_ptr<CIdCollection> textIds,
                std::unique_ptr<CSortedIdCollection> values, int32_t valueType);

    int32_t GetListId() const { return m_ListId; }
    int32_t GetValueType() const { return m_ValueType; }
    int32_t GetCount() const { return m_TextIds->GetCount(); }
    const CIdCollection* GetTextIds() const { return m_TextIds.get(); }
    const CSortedIdCollection* GetValues() const { return m_Values.get(); }

    // Fills the text (type 6) or text id (type 7) of value; false when it has no entry.
    bool ResolveValue(int32_t value, CParameters& p) const;
    int32_t GetValueAt(int32_t n) const;
    // The entry position of a value, -1 when it has none.
    int32_t PositionOf(int32_t value) const;
    const std::string& TextAt(int32_t position) const;

private:
    const CStringRepository& m_Strings;
    int32_t m_ListId;
    std::unique_ptr<CIdCollection> m_TextIds;
    std::unique_ptr<CSortedIdCollection> m_Values;
    int32_t m_ValueType;
};
