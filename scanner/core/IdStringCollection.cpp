/*
 * Stores each entry once, owned by the id map, and keeps a raw pointer to it in the text map. Both
 * lookups therefore return the same SEntry object.
 */
#include "core/IdStringCollection.h"

CIdStringCollection::CIdStringCollection() {
    // Reserving 100 buckets only presizes the maps and does not limit them.
    m_ById.reserve(100);
    m_ByText.reserve(100);
}

const CIdStringCollection::SEntry* CIdStringCollection::FindById(int32_t id) const {
    auto it = m_ById.find(id);
    return it == m_ById.end() ? nullptr : it->second.get();
}

const CIdStringCollection::SEntry* CIdStringCollection::FindByText(const std::string& text) const {
    auto it = m_ByText.find(text);
    return it == m_ByText.end() ? nullptr : it->second;
}

void CIdStringCollection::Put(int32_t id, const std::string& text) {
    auto entry = std::make_unique<SEntry>(SEntry{id, text});
    SEntry* raw = entry.get();
    m_ById[id] = std::move(entry);
    m_ByText[text] = raw;
}
