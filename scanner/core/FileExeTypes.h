// Flag set: executable types of a file.
// Bit names: the values of enumFileExeTypes.
#pragma once
#include "core/BitSet.h"

class CFileExeTypes : public CBitSet {
public:
    static constexpr int32_t kBitCount = 46;
    static constexpr int32_t kBitNamesList = 0xC00017;

    explicit CFileExeTypes(int32_t bitCount = kBitCount) : CBitSet(bitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};
