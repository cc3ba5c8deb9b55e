// Flag set: options of the shortcut search.
// Bit names: the values of enumCfgShortcutOption.
#pragma once
#include "core/BitSet.h"

class CShortcutOptions : public CBitSet {
public:
    static constexpr int32_t kBitCount = 3;
    static constexpr int32_t kBitNamesList = 0xC0010E;

    explicit CShortcutOptions(int32_t bitCount = kBitCount) : CBitSet(bitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};
