// Flag set: bus types.
// Bit names: the values of enumBuses.
#pragma once
#include "core/BitSet.h"

class CBusTypes : public CBitSet {
public:
    static constexpr int32_t kBitCount = 14;
    static constexpr int32_t kBitNamesList = 0xC00003;

    explicit CBusTypes(int32_t bitCount = kBitCount) : CBitSet(bitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};
