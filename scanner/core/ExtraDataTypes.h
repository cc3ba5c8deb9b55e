// Flag set: extra data present for a file.
// Its bits have no names in the definitions file.
#pragma once
#include "core/BitSet.h"

class CExtraDataTypes : public CBitSet {
public:
    static constexpr int32_t kBitCount = 11;

    explicit CExtraDataTypes(int32_t bitCount = kBitCount) : CBitSet(bitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};
