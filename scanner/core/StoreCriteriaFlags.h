// Flag set: flags of a store criterion.
// Bit names: the values of enumCfgStoreCriteriaFlag.
#pragma once
#include "core/BitSet.h"

class CStoreCriteriaFlags : public CBitSet {
public:
    static constexpr int32_t kBitCount = 10;
    static constexpr int32_t kBitNamesList = 0xC00112;

    explicit CStoreCriteriaFlags(int32_t bitCount = kBitCount) : CBitSet(bitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};
