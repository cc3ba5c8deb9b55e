// Flag set: options of an asset sequence.
// Its bits have no names in the definitions file.
#pragma once
#include "core/BitSet.h"

class CAssetSequenceFlags : public CBitSet {
public:
    static constexpr int32_t kBitCount = 1;

    explicit CAssetSequenceFlags(int32_t bitCount = kBitCount) : CBitSet(bitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};
