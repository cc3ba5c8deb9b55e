// A category of definitions, or a repeating group when its repeating flag is set.
#pragma once
#include "core/HwBaseDefinition.h"
#include "core/HwDefinitionList.h"

class CHwShell : public CHwBaseDefinition {
public:
    CHwShell(CHwDefinitions& registry, int32_t id, int32_t parentId, bool repeating);
    ~CHwShell() override;

    // A repeating shell adds one index level below its parent, while a plain shell shares its
    // parent's depth.
    int32_t VGetIndexDepth() const override { return ParentDepth() + (m_Repeating ? 1 : 0); }
    const CHwDefinitionList* VGetChildren() const override { return &m_Children; }
    bool VIsRepeating() const override { return m_Repeating; }
    bool VGetValue(const CHwRoot& store, const CHwIndex* index, CParameters& p) const override;
    int32_t VGetMaxIndex(const CHwRoot& store, const CHwIndex* parent) const override;
    int32_t VGetInstanceCount(const CHwRoot& store) const override;
    int32_t VGetKind() const override { return kShell; }
    // Children are appended, so VGetValue and VGetInstanceCount see them in the order they were
    // added.
    void VAddChild(CHwBaseDefinition* child) override { m_Children.Add(child); }

private:
    // Holds 0 or 1, as the constructor stores it.
    uint8_t m_Repeating;
    CHwDefinitionList m_Children{true};
};
