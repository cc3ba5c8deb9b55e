// Flag set: where shortcuts are looked for.
// Bit names: the values of enumCfgShortcutLocation.
#pragma once
#include "core/BitSet.h"

class CShortcutLocation : public CBitSet {
public:
    static constexpr int32_t kBitCount = 7;
    static constexpr int32_t kBitNamesList = 0xC0010C;

    explicit CShortcutLocation(int32_t bitCount = kBitCount) : CBitSet(bitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};
