// Walks the children of a definition (or the top level), and hands out
// enumerators for the children of shells.
#pragma once
#include "core/HwDefinitions.h"
#include "core/HwDefinitionsEnumerator.h"

class CHwTreeEnumerator : public CHwDefinitionsEnumerator {
public:
    // Without a parent: the registry's top-level definitions. useComponents: a
    // parent without children is walked over its components.
    CHwTreeEnumerator(bool all, bool useComponents, const CHwBaseDefinition* parent,
                      const CHwDefinitions& registry = g_HwDefinitions);

    bool HasChildren() const override;
    std::unique_ptr<CHwDefinitionsEnumerator> CreateChildEnumerator() const override;

private:
    const CHwDefinitions& m_Registry;
};
