/*
 * Enumerates one level of the definition tree. ListOf picks the registry's top level when there is
 * no parent, else the parent's children, else the parent's components when useComponents is set.
 * Child enumerators inherit the all flag and the registry, and they walk children only, never
 * components.
 */
#include "core/HwTreeEnumerator.h"

#include "core/HwBaseDefinition.h"

namespace {

const CHwDefinitionList* ListOf(bool useComponents, const CHwBaseDefinition* parent, const CHwDefinitions& registry) {
    if (!parent) return &registry.GetTopLevel();
    if (const CHwDefinitionList* children = parent->VGetChildren()) return children;
    // A parent with neither children nor allowed components gives a null list.
    return useComponents ? parent->VGetComponents() : nullptr;
}

}  // namespace

CHwTreeEnumerator::CHwTreeEnumerator(bool all, bool useComponents, const CHwBaseDefinition* parent,
                                     const CHwDefinitions& registry)
    : CHwDefinitionsEnumerator(ListOf(useComponents, parent, registry), all), m_Registry(registry) {}

bool CHwTreeEnumerator::HasChildren() const { return m_Current && m_Current->VGetChildren() != nullptr; }

std::unique_ptr<CHwDefinitionsEnumerator> CHwTreeEnumerator::CreateChildEnumerator() const {
    if (!HasChildren()) return nullptr;
    // Returns null when the current definition has no child list.
    return std::make_unique<CHwTreeEnumerator>(m_All, false, m_Current, m_Registry);
}
