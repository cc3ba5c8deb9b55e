// The stored records of one data definition, restricted to a parent index.
#pragma once
#include <memory>

#include "core/HwBaseItemEnumerator.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"

class CEncoder;
class CHwBaseDefinition;

class CHwDataItemEnumerator : public CHwBaseItemEnumerator {
public:
    CHwDataItemEnumerator(const CHwRoot& store, const CHwBaseDefinition& definition, const CHwIndex* parent);

    bool First() override;
    bool Next() override;
    std::unique_ptr<CHwIndex> GetCurrentIndex(CParameters& p) override;
    bool IsAtEnd() const override;

private:
    int32_t RecordSizeAt(int32_t position) const;

    const CHwRoot& m_Store;
    std::unique_ptr<CHwIndex> m_Parent;  // a copy; null for none
    bool m_HasItem = false;
    CHwRoot::SRun m_Run;
    int32_t m_Position = 0;
    const CHwBaseDefinition& m_Definition;
    const CEncoder* m_Encoder;
    int32_t m_Depth;
};
