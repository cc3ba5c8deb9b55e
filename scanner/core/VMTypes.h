// Flag set: kinds of virtual machine.
// Bit names: the values of enumVMTypes.
#pragma once
#include "core/BitSet.h"

class CVMTypes : public CBitSet {
public:
    static constexpr int32_t kBitCount = 11;
    static constexpr int32_t kBitNamesList = 0xC00015;

    explicit CVMTypes(int32_t bitCount = kBitCount) : CBitSet(bitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};
