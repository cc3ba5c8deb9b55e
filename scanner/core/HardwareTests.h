// Flag set: hardware tests to skip.
// Bit names: the values of enumCfgHwExclude.
#pragma once
#include "core/BitSet.h"

class CHardwareTests : public CBitSet {
public:
    static constexpr int32_t kBitCount = 54;
    static constexpr int32_t kBitNamesList = 0xC00105;

    explicit CHardwareTests(int32_t bitCount = kBitCount) : CBitSet(bitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};
