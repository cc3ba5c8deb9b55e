// Flag set: locale features.
// Bit names: the inline list of hwLocaleFeatures.
#pragma once
#include "core/BitSet.h"

class CLocaleFeatures : public CBitSet {
public:
    static constexpr int32_t kBitCount = 2;

    explicit CLocaleFeatures(int32_t bitCount = kBitCount) : CBitSet(bitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};
