// Every stored value of one definition in stored order, or every computed value
// of a derived one; no parent filter.
#pragma once
#include <memory>
#include <string>

#include "core/HwEnumerator.h"
#include "core/HwRoot.h"

class CEncoder;
class CHwBaseDefinition;
class CHwDerivedItemEnumerator;

class CAllItemsEnumerator : public CHwEnumerator {
public:
    CAllItemsEnumerator(const CHwRoot& store, int32_t id);
    ~CAllItemsEnumerator() override;

    bool First() override;
    bool Next() override;
    std::unique_ptr<CHwIndex> GetCurrentIndex(CParameters& p) override;
    bool GetCurrent(CParameters& p) override;
    std::string GetCurrentText();

private:
    std::unique_ptr<CHwIndex> ReadCurrent(CParameters& p);
    int32_t RecordSizeAt(int32_t position) const;

    const CHwRoot& m_Store;
    const CHwBaseDefinition* m_Definition = nullptr;
    bool m_HasItem = false;
    CHwRoot::SRun m_Run;
    int32_t m_Position = 0;
    const CEncoder* m_Encoder = nullptr;
    std::unique_ptr<CHwIndex> m_CurrentIndex;
    std::unique_ptr<CHwDerivedItemEnumerator> m_Inner;
};
