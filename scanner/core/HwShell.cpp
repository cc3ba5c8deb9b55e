/*
 * Answers a shell's value, highest index and instance count by asking its children. A plain shell
 * only groups definitions and has no value of its own. A repeating shell takes its presence from
 * its first child that is exactly one index level deep. Children are consulted in the order they
 * were added, and the first match decides.
 */
#include "core/HwShell.h"

#include <algorithm>

#include "core/HwRoot.h"
#include "core/Parameters.h"

CHwShell::CHwShell(CHwDefinitions& registry, int32_t id, int32_t parentId, bool repeating)
    : CHwBaseDefinition(registry, id, parentId), m_Repeating(repeating ? 1 : 0) {}

CHwShell::~CHwShell() { m_Children.Clear(); }

bool CHwShell::VGetValue(const CHwRoot& store, const CHwIndex* index, CParameters& p) const {
    // A shell has presence, not a text: the value tells whether its instance exists.
    bool result = false;
    if (m_Repeating) {
        for (int32_t i = 0; i < m_Children.GetCount(); ++i) {
            const CHwBaseDefinition* child = m_Children.GetAt(i);
            // Only a depth-1 child is consulted, and only the first such child.
            if (child->VGetIndexDepth() != 1) continue;
            result = store.GetValue(child, index, p);
            break;
        }
    }
    // The type is cleared even when the child filled p, so callers read only the returned
    // presence.
    p.SetType(CParameters::kNone);
    return result;
}

int32_t CHwShell::VGetMaxIndex(const CHwRoot& store, const CHwIndex* parent) const {
    int32_t highest = -1;
    for (int32_t i = 0; i < m_Children.GetCount(); ++i)
        highest = std::max(highest, m_Children.GetAt(i)->VGetMaxIndex(store, parent));
    return highest;
}

int32_t CHwShell::VGetInstanceCount(const CHwRoot& store) const {
    for (int32_t i = 0; i < m_Children.GetCount(); ++i) {
        int32_t count = m_Children.GetAt(i)->VGetInstanceCount(store);
        // A repeating shell reports the first positive child count it finds, while a plain shell
        // exists once or not at all.
        if (count >= 1) return m_Repeating ? count : 1;
    }
    return 0;
}
