// Flag set: keyboard features.
// Bit names: the inline list of hwKeyboardFeatures.
#pragma once
#include "core/BitSet.h"

class CKeyboardFeatures : public CBitSet {
public:
    static constexpr int32_t kBitCount = 1;

    explicit CKeyboardFeatures(int32_t bitCount = kBitCount) : CBitSet(bitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};
