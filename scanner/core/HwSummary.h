// A computed count of the instances of one repeating group.
#pragma once
#include "core/HwDerivedItem.h"

class CHwSummary : public CHwDerivedItem {
public:
    CHwSummary(CHwDefinitions& registry, int32_t id, int32_t parentId, int32_t formatTextId, int32_t groupId);

    // Depth 0: one value, whatever the depth of the counted group.
    int32_t VGetIndexDepth() const override { return 0; }
    int32_t VGetDataType() const override { return 1; }
    bool VGetValue(const CHwRoot& store, const CHwIndex* index, CParameters& p) const override;
    int32_t VGetMaxIndex(const CHwRoot& store, const CHwIndex* parent) const override;

    int32_t GetFormatTextId() const { return m_FormatTextId; }

private:
    // Reads component 0 on every call, so the count follows the store.
    int32_t CountOfGroup(const CHwRoot& store) const;

    // Only stored and handed out by its getter here.
    int32_t m_FormatTextId;
};
