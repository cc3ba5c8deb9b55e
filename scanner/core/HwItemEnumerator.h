// One definition of any kind under a parent index.
#pragma once
#include <memory>

#include "core/HwEnumerator.h"

class CHwBaseDefinition;
class CHwIndex;
class CHwRoot;

class CHwItemEnumerator : public CHwEnumerator {
public:
    CHwItemEnumerator(const CHwRoot& store, int32_t id, const CHwIndex* parent);

    bool First() override;
    bool Next() override;
    std::unique_ptr<CHwIndex> GetCurrentIndex(CParameters& p) override;

private:
    const CHwRoot& m_Store;
    // Stays null when the id is not found; m_Inner is then null as well.
    const CHwBaseDefinition* m_Definition = nullptr;
    // The kind-specific enumerator that every call forwards to.
    std::unique_ptr<CHwEnumerator> m_Inner;
};
