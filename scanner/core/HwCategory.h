// A computed item that numbers the instances of its components one after the other.
#pragma once
#include "core/HwDerivedItem.h"

class CHwCategory : public CHwDerivedItem {
public:
    CHwCategory(CHwDefinitions& registry, int32_t id, int32_t parentId, const CIdCollection* componentIds);

    int32_t VGetIndexDepth() const override { return 1; }
    int32_t VGetDataType() const override;
    bool VIsRepeating() const override { return true; }
    bool VGetValue(const CHwRoot& store, const CHwIndex* index, CParameters& p) const override;
    int32_t VGetMaxIndex(const CHwRoot& store, const CHwIndex* parent) const override;

private:
    // Reads the offset-th instance (in enumeration order) of a component.
    bool ReadNthInstance(const CHwRoot& store, const CHwBaseDefinition& component, int32_t offset,
                         CParameters& p) const;
};
