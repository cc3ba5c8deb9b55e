// The first acceptable value among the components.
#pragma once
#include "core/HwDerivedItem.h"

class CHwSequence : public CHwDerivedItem {
public:
    CHwSequence(CHwDefinitions& registry, int32_t id, int32_t parentId, int32_t excludedTextId, int32_t minimumLength,
                const CIdCollection* componentIds);

    // The type of the first component, the one a value usually comes from.
    int32_t VGetDataType() const override;
    bool VGetValue(const CHwRoot& store, const CHwIndex* index, CParameters& p) const override;
    int32_t VGetMaxIndex(const CHwRoot& store, const CHwIndex* parent) const override;

    int32_t GetExcludedTextId() const { return m_ExcludedTextId; }
    int32_t GetMinimumLength() const { return m_MinimumLength; }

private:
    bool IsExcluded(const std::string& text) const;

    int32_t m_ExcludedTextId;
    int32_t m_MinimumLength;
};
