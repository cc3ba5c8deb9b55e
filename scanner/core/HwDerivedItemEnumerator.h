// The instance indexes of a derived definition, with its computed value at each.
#pragma once
#include "core/HwShellEnumerator.h"

class CHwDerivedItemEnumerator : public CHwShellEnumerator {
public:
    CHwDerivedItemEnumerator(const CHwRoot& store, const CHwBaseDefinition& definition, const CHwIndex* parent);

    std::unique_ptr<CHwIndex> GetCurrentIndex(CParameters& p) override;

private:
    std::unique_ptr<CHwIndex> m_GivenParent;
};
