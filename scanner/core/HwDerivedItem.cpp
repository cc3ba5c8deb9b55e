/*
 * Resolves component ids into definitions through the registry at construction, keeping them in
 * file order or by id, and gives subclasses the largest maximum index over those components.
 */
#include "core/HwDerivedItem.h"

#include <algorithm>

#include "core/HwDefinitions.h"
#include "core/IdCollection.h"

CHwDerivedItem::CHwDerivedItem(CHwDefinitions& registry, int32_t id, int32_t parentId,
                               const CIdCollection* componentIds, bool sortedComponents)
    : CHwBaseDefinition(registry, id, parentId), m_Components(sortedComponents) {
    // A null id collection leaves the item without components.
    if (!componentIds) return;
    for (int32_t i = 0; i < componentIds->GetCount(); ++i) AddComponent(componentIds->GetAt(i));
}

// The list does not own its entries, so clearing it deletes nothing.
CHwDerivedItem::~CHwDerivedItem() { m_Components.Clear(); }

void CHwDerivedItem::AddComponent(int32_t id) {
    // An unknown id keeps its place (plain lists), so later component numbers do not shift.
    m_Components.Add(Registry().FindDefinition(id));
}

int32_t CHwDerivedItem::MaxIndexOfComponents(const CHwRoot& store, const CHwIndex* parent) const {
    int32_t highest = -1;
    for (int32_t i = 0; i < m_Components.GetCount(); ++i)
        if (const CHwBaseDefinition* c = m_Components.GetAt(i)) highest = std::max(highest, c->VGetMaxIndex(store, parent));
    return highest;
}
