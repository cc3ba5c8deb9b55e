/*
 * Holds non-owning definition pointers, either appended in call order or inserted by id so that
 * Find can binary-search.
 */
#include "core/HwDefinitionList.h"

#include <algorithm>

#include "core/HwBaseDefinition.h"

CHwBaseDefinition* CHwDefinitionList::GetAt(int32_t position) const {
    if (position < 0 || position >= GetCount()) return nullptr;
    return m_Items[static_cast<size_t>(position)];
}

// Gives the first position whose id is not less than id; this is meaningful only while the list is
// sorted.
size_t CHwDefinitionList::LowerBound(int32_t id) const {
    auto it = std::lower_bound(m_Items.begin(), m_Items.end(), id,
                               [](const CHwBaseDefinition* d, int32_t wanted) { return d->GetId() < wanted; });
    return static_cast<size_t>(it - m_Items.begin());
}

CHwBaseDefinition* CHwDefinitionList::Find(int32_t id) const {
    if (!m_Sorted) return nullptr;
    size_t pos = LowerBound(id);
    if (pos < m_Items.size() && m_Items[pos]->GetId() == id) return m_Items[pos];
    return nullptr;
}

void CHwDefinitionList::Add(CHwBaseDefinition* definition) {
    // A plain list accepts null, which keeps positions stable.
    if (!m_Sorted) {
        m_Items.push_back(definition);
        return;
    }
    if (!definition) return;
    // Lower-bound insertion puts a new definition before any existing one with the same id, so
    // Find then returns the most recently added.
    m_Items.insert(m_Items.begin() + static_cast<std::ptrdiff_t>(LowerBound(definition->GetId())), definition);
}
