// Ids in ascending signed order without duplicates.
#pragma once
#include "core/IdCollection.h"

class CSortedIdCollection : public CIdCollection {
public:
    explicit CSortedIdCollection(uint32_t capacity = 0) : CIdCollection(capacity) {}

    // Position by binary search, or -1.
    int32_t Find(int32_t id) const override;
    // -1 when already present; else the sorted position it went to.
    int32_t Add(int32_t id) override;

    // Lower bound: the insertion position, and whether the id is there.
    int32_t LowerBound(int32_t id, bool* found) const;
};
