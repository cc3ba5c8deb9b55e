// Flag set: operating-system edition flags.
// Bit names: the inline list of hwOSHostEdition.
#pragma once
#include "core/BitSet.h"

class COSEdition : public CBitSet {
public:
    static constexpr int32_t kBitCount = 6;

    explicit COSEdition(int32_t bitCount = kBitCount) : CBitSet(bitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};
