// Flag set: what the scan collects.
// Bit names: the values of enumCfgCollectData.
#pragma once
#include "core/BitSet.h"

class CCollectFlags : public CBitSet {
public:
    static constexpr int32_t kBitCount = 3;
    static constexpr int32_t kBitNamesList = 0xC00102;

    explicit CCollectFlags(int32_t bitCount = kBitCount) : CBitSet(bitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};
