// Flag set: whose profiles shortcuts come from.
// Bit names: the values of enumCfgShortcutProfile.
#pragma once
#include "core/BitSet.h"

class CShortcutProfile : public CBitSet {
public:
    static constexpr int32_t kBitCount = 2;
    static constexpr int32_t kBitNamesList = 0xC0010D;

    explicit CShortcutProfile(int32_t bitCount = kBitCount) : CBitSet(bitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};
