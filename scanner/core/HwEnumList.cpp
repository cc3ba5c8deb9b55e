/*
 * Maps enumeration values to entry positions, and positions to text ids in the string repository.
 * Without a value collection a value is its own position. With one, the position comes from the
 * sorted collection's lookup.
 */
#include "core/HwEnumList.h"

#include "core/Parameters.h"
#include "core/StringRepository.h"

CHwEnumList::CHwEnumList(const CStringRepository& strings, int32_t listId, std::unique_ptr<CIdCollection> textIds,
                         std::unique_ptr<CSortedIdCollection> values, int32_t valueType)
    : m_Strings(strings), m_ListId(listId), m_TextIds(std::move(textIds)), m_Values(std::move(values)),
      m_ValueType(valueType) {
    // The text ids are never null after construction, so the other methods use them without a
    // check.
    if (!m_TextIds) m_TextIds = std::make_unique<CIdCollection>();
    m_TextIds->SetCapacity(0);
    if (m_Values) m_Values->SetCapacity(0);
}

int32_t CHwEnumList::PositionOf(int32_t value) const {
    // Example: with values {10, 20, 30}, 20 gives position 1; without values, 2 gives 2 if there
    // are at least three texts.
    int32_t position = m_Values ? m_Values->Find(value) : value;
    if (position < 0 || position >= m_TextIds->GetCount()) return -1;
    return position;
}

const std::string& CHwEnumList::TextAt(int32_t position) const {
    // Expects a position in range, as PositionOf returns.
    return m_Strings.GetString(m_TextIds->GetAt(position));
}

bool CHwEnumList::ResolveValue(int32_t value, CParameters& p) const {
    int32_t position = PositionOf(value);
    if (position < 0) return false;
    int32_t textId = m_TextIds->GetAt(position);
    // Any other parameter type is left untouched, yet the call still reports success.
    if (p.GetType() == CParameters::kEnum)
        p.SetEnum(value, m_Strings.GetString(textId));
    else if (p.GetType() == CParameters::kEnumTextId)
        p.SetEnumTextId(value, textId);
    return true;
}

int32_t CHwEnumList::GetValueAt(int32_t n) const {
    // Without values, or for n out of range, n itself is the value.
    if (m_Values && n >= 0 && n < m_Values->GetCount()) return m_Values->GetAt(n);
    return n;
}
