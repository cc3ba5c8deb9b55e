// A computed text built from a format template over its components.
#pragma once
#include "core/HwDerivedItem.h"

class CHwGroup : public CHwDerivedItem {
public:
    CHwGroup(CHwDefinitions& registry, int32_t id, int32_t parentId, int32_t formatTextId,
             const CIdCollection* componentIds);

    int32_t VGetIndexDepth() const override { return m_Depth; }
    int32_t VGetDataType() const override { return 1; }
    bool VIsRepeating() const override;
    bool VGetValue(const CHwRoot& store, const CHwIndex* index, CParameters& p) const override;
    int32_t VGetMaxIndex(const CHwRoot& store, const CHwIndex* parent) const override;
    int32_t VGetInstanceCount(const CHwRoot& store) const override;

    int32_t GetFormatTextId() const { return m_FormatTextId; }

private:
    // The text of one token; resolved tells whether it counts towards a value.
    std::string TokenText(const CHwRoot& store, const CHwIndex* index, char kind, const std::string& digits,
                          bool* resolved) const;

    int32_t m_FormatTextId;
    int32_t m_Depth = 0;  // the first component's, fixed once made
};
