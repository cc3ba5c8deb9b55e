// The instance indexes of a shell (or, in the subclass, a derived item) across
// the instances of its enclosing repeating groups.
#pragma once
#include <memory>

#include "core/HwBaseItemEnumerator.h"
#include "core/HwIndex.h"

class CHwBaseDefinition;
class CHwRoot;

class CHwShellEnumerator : public CHwBaseItemEnumerator {
public:
    CHwShellEnumerator(const CHwRoot& store, const CHwBaseDefinition& definition, const CHwIndex* parent);

    bool First() override;
    bool Next() override;
    std::unique_ptr<CHwIndex> GetCurrentIndex(CParameters& p) override;
    bool IsAtEnd() const override { return m_AtEnd; }

    const CHwIndex* CurrentIndex() const { return m_AtEnd ? nullptr : m_Current.get(); }

protected:
    // Starts the walk under the current parent index; false when it has no instance.
    bool StartUnderParent();

    const CHwRoot& m_Store;
    std::unique_ptr<CHwIndex> m_Parent;
    std::unique_ptr<CHwIndex> m_Current;
    const CHwBaseDefinition& m_Definition;
    int32_t m_Highest = -1;
    std::unique_ptr<CHwShellEnumerator> m_Nested;
    bool m_AtEnd = false;
    bool m_NoParentInstance = false;
};
