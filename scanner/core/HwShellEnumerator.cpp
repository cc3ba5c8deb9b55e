/*
 * Enumerates the instance indexes of a definition under a parent index. Each enumerator holds a
 * parent index and the highest index found under it. A repeating definition steps the last level
 * of its current index up to that highest, while a non-repeating one yields the parent index once
 * when any instance exists. When the parent index is too shallow, a nested enumerator walks the
 * enclosing definition and its current index becomes the parent. When one parent is used up, Next
 * advances the nested enumerator and starts again. First must come before Next, and
 * GetCurrentIndex hands out copies.
 */
#include "core/HwShellEnumerator.h"

#include "core/HwBaseDefinition.h"
#include "core/HwRoot.h"
#include "core/Parameters.h"

CHwShellEnumerator::CHwShellEnumerator(const CHwRoot& store, const CHwBaseDefinition& definition,
                                       const CHwIndex* parent)
    : m_Store(store), m_Parent(std::make_unique<CHwIndex>(parent)), m_Definition(definition) {
    int32_t levels = m_Parent->GetLevelCount();
    int32_t reach = definition.VIsRepeating() ? levels + 1 : levels;
    // Example: a repeating item of depth 2 under a one-level parent index has reach 2, so no
    // nesting is needed. With a zero-level parent, reach is 1 and the enclosing definition must be
    // walked.
    if (definition.VGetIndexDepth() <= reach) {
        m_Highest = definition.VGetMaxIndex(store, m_Parent.get());
        return;
    }
    // Deeper than the parent index reaches: walk the instances of the enclosing shell too.
    const CHwBaseDefinition* enclosing = definition.GetParent();
    if (enclosing) {
        m_Nested = std::make_unique<CHwShellEnumerator>(store, *enclosing, m_Parent.get());
        if (m_Nested->First()) {
            m_Parent = std::make_unique<CHwIndex>(m_Nested->CurrentIndex());
            m_Highest = definition.VGetMaxIndex(store, m_Parent.get());
            return;
        }
    }
    // Without an enclosing instance, First and Next both return false from the start.
    m_NoParentInstance = true;
    m_AtEnd = true;
}

bool CHwShellEnumerator::StartUnderParent() {
    if (!m_Definition.VIsRepeating()) {
        m_Current = std::make_unique<CHwIndex>(m_Parent.get());
        return m_Highest != -1;
    }
    m_Current = std::make_unique<CHwIndex>(m_Parent.get(), true);
    // The new last level is stepped once and must not pass m_Highest, so -1 means nothing is
    // found.
    return m_Current->IncrementLast() <= m_Highest;
}

bool CHwShellEnumerator::First() {
    if (m_NoParentInstance) return false;
    m_AtEnd = false;
    if (m_Nested) {
        if (!m_Nested->First()) {
            m_AtEnd = true;
            return false;
        }
        m_Parent = std::make_unique<CHwIndex>(m_Nested->CurrentIndex());
        m_Highest = m_Definition.VGetMaxIndex(m_Store, m_Parent.get());
    }
    if (StartUnderParent()) return true;
    return Next();
}

bool CHwShellEnumerator::Next() {
    if (m_AtEnd) return false;
    if (m_Definition.VIsRepeating() && m_Current && m_Current->IncrementLast() <= m_Highest) return true;
    // This parent's instances are done: move on to the next instance of the enclosing shell.
    while (m_Nested && m_Nested->Next()) {
        m_Parent = std::make_unique<CHwIndex>(m_Nested->CurrentIndex());
        m_Highest = m_Definition.VGetMaxIndex(m_Store, m_Parent.get());
        if (StartUnderParent()) return true;
    }
    m_AtEnd = true;
    return false;
}

std::unique_ptr<CHwIndex> CHwShellEnumerator::GetCurrentIndex(CParameters& p) {
    p.SetType(CParameters::kNone);
    if (m_AtEnd || !m_Current) return nullptr;
    return std::make_unique<CHwIndex>(*m_Current);
}
