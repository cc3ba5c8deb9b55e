// Flag set: options of a WMI asset source.
// Bit names: the values of enumCfgAssetWMIFlags.
#pragma once
#include "core/BitSet.h"

class CAssetWMIFlags : public CBitSet {
public:
    static constexpr int32_t kBitCount = 1;
    static constexpr int32_t kBitNamesList = 0xC00118;

    explicit CAssetWMIFlags(int32_t bitCount = kBitCount) : CBitSet(bitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};
