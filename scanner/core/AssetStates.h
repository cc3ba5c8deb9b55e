// Flag set: states of an asset field.
// Bit names: the values of enumCfgAssetState.
#pragma once
#include "core/BitSet.h"

class CAssetStates : public CBitSet {
public:
    static constexpr int32_t kBitCount = 4;
    static constexpr int32_t kBitNamesList = 0xC00113;

    explicit CAssetStates(int32_t bitCount = kBitCount) : CBitSet(bitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};
