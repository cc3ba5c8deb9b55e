// Flag set: flags of a file criterion.
// Bit names: the values of enumCfgFileCriteriaFlag.
#pragma once
#include "core/BitSet.h"

class CFileCriteriaFlags : public CBitSet {
public:
    static constexpr int32_t kBitCount = 7;
    static constexpr int32_t kBitNamesList = 0xC00111;

    explicit CFileCriteriaFlags(int32_t bitCount = kBitCount) : CBitSet(bitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};
