/*
 * Wraps the enumerator for one definition under a parent index. The constructor picks an inner
 * enumerator by the definition's kind: derived, shell, or data for any other kind. First, Next and
 * GetCurrentIndex then forward to it. An unknown id leaves no inner enumerator, so every call
 * fails or yields null.
 */
#include "core/HwItemEnumerator.h"

#include "core/HwBaseDefinition.h"
#include "core/HwDataItemEnumerator.h"
#include "core/HwDerivedItemEnumerator.h"
#include "core/HwRoot.h"
#include "core/HwShellEnumerator.h"
#include "core/ScanLogger.h"

CHwItemEnumerator::CHwItemEnumerator(const CHwRoot& store, int32_t id, const CHwIndex* parent) : m_Store(store) {
    m_Definition = store.Definitions().FindDefinition(id);
    if (!m_Definition) {
        LogDebug("%s: definition not found for %ld", "CHwItemEnumerator::CHwItemEnumerator", static_cast<long>(id));
        return;
    }
    switch (m_Definition->VGetKind()) {
    case CHwBaseDefinition::kDerived:
        m_Inner = std::make_unique<CHwDerivedItemEnumerator>(store, *m_Definition, parent);
        break;
    case CHwBaseDefinition::kShell:
        m_Inner = std::make_unique<CHwShellEnumerator>(store, *m_Definition, parent);
        break;
    // Every kind other than derived and shell, data items included, is walked record by record.
    default: m_Inner = std::make_unique<CHwDataItemEnumerator>(store, *m_Definition, parent); break;
    }
}

bool CHwItemEnumerator::First() { return m_Inner && m_Inner->First(); }

bool CHwItemEnumerator::Next() { return m_Inner && m_Inner->Next(); }

std::unique_ptr<CHwIndex> CHwItemEnumerator::GetCurrentIndex(CParameters& p) {
    if (!m_Inner) return nullptr;
    std::unique_ptr<CHwIndex> index = m_Inner->GetCurrentIndex(p);
    // The definition resolves its text into p only when an index was produced, so a failed step
    // leaves p as the inner enumerator left it.
    if (index) m_Definition->VResolveText(p);
    return index;
}
