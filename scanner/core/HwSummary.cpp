/*
 * Counts the instances of the single group added as component 0 and returns that count as an
 * integer value. The summary has the one index 0 when at least one instance exists, and none
 * otherwise. A missing group counts as zero.
 */
#include "core/HwSummary.h"

#include "core/Parameters.h"

CHwSummary::CHwSummary(CHwDefinitions& registry, int32_t id, int32_t parentId, int32_t formatTextId, int32_t groupId)
    : CHwDerivedItem(registry, id, parentId, nullptr, true), m_FormatTextId(formatTextId) {
    AddComponent(groupId);
}

int32_t CHwSummary::CountOfGroup(const CHwRoot& store) const {
    const CHwBaseDefinition* group = ComponentAt(0);
    return group ? group->VGetInstanceCount(store) : 0;
}

bool CHwSummary::VGetValue(const CHwRoot& store, const CHwIndex*, CParameters& p) const {
    p.SetInt(CountOfGroup(store));
    return true;
}

int32_t CHwSummary::VGetMaxIndex(const CHwRoot& store, const CHwIndex*) const {
    return CountOfGroup(store) >= 1 ? 0 : -1;
}
