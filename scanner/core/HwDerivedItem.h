// A definition whose value is computed from other definitions (its components).
#pragma once
#include "core/HwBaseDefinition.h"
#include "core/HwDefinitionList.h"

class CHwDerivedItem : public CHwBaseDefinition {
public:
    // sortedComponents: kept by id (categories, summaries) instead of file order.
    CHwDerivedItem(CHwDefinitions& registry, int32_t id, int32_t parentId, const CIdCollection* componentIds,
                   bool sortedComponents);
    ~CHwDerivedItem() override;

    int32_t VGetIndexDepth() const override { return ParentDepth(); }
    const CHwDefinitionList* VGetComponents() const override { return &m_Components; }
    int32_t VGetKind() const override { return kDerived; }

protected:
    void AddComponent(int32_t id);
    CHwBaseDefinition* ComponentAt(int32_t position) const { return m_Components.GetAt(position); }
    int32_t ComponentCount() const { return m_Components.GetCount(); }
    // Largest VGetMaxIndex of the components (-1 without).
    int32_t MaxIndexOfComponents(const CHwRoot& store, const CHwIndex* parent) const;

private:
    CHwDefinitionList m_Components;
};
