// Flag set: archive types of a file.
// Bit names: the values of enumFileArcTypes.
#pragma once
#include "core/BitSet.h"

class CFileArcTypes : public CBitSet {
public:
    static constexpr int32_t kBitCount = 15;
    static constexpr int32_t kBitNamesList = 0xC00018;

    explicit CFileArcTypes(int32_t bitCount = kBitCount) : CBitSet(bitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};
