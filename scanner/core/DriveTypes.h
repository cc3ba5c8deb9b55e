// Flag set: drive types to scan.
// Bit names: the values of enumDriveType.
#pragma once
#include "core/BitSet.h"

class CDriveTypes : public CBitSet {
public:
    static constexpr int32_t kBitCount = 36;
    static constexpr int32_t kBitNamesList = 0xC00013;

    explicit CDriveTypes(int32_t bitCount = kBitCount) : CBitSet(bitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};
