// Flag set: switches of the configuration.
// Bit names: the values of enumCfgFlags.
#pragma once
#include "core/BitSet.h"

class CParamFlags : public CBitSet {
public:
    static constexpr int32_t kBitCount = 32;
    static constexpr int32_t kBitNamesList = 0xC00104;

    explicit CParamFlags(int32_t bitCount = kBitCount) : CBitSet(bitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};
