/*
 * Reuses the shell enumerator's walk over instance indexes, computes the definition's value at
 * each one, and returns only those under the parent given at construction.
 */
#include "core/HwDerivedItemEnumerator.h"

#include "core/HwRoot.h"
#include "core/Parameters.h"

CHwDerivedItemEnumerator::CHwDerivedItemEnumerator(const CHwRoot& store, const CHwBaseDefinition& definition,
                                                   const CHwIndex* parent)
    : CHwShellEnumerator(store, definition, parent), m_GivenParent(parent ? std::make_unique<CHwIndex>(*parent) : nullptr) {}

std::unique_ptr<CHwIndex> CHwDerivedItemEnumerator::GetCurrentIndex(CParameters& p) {
    if (m_AtEnd) return nullptr;
    // Starts the walk when it has not been started.
    if (!m_Current && !First()) return nullptr;
    for (;;) {
        // When the value cannot be read, the index is returned anyway with type kNone and without
        // the parent check.
        if (!m_Store.GetValue(&m_Definition, m_Current.get(), p)) {
            p.SetType(CParameters::kNone);
            return std::make_unique<CHwIndex>(*m_Current);
        }
        if (m_Current->StartsWith(m_GivenParent.get())) return std::make_unique<CHwIndex>(*m_Current);
        if (!Next()) return nullptr;
    }
}
