// Flag set: display readiness flags.
// Bit names: the inline list of hwDisplayWindowsVistaReadiness.
#pragma once
#include "core/BitSet.h"

class CDisplayWindowsVistaReadiness : public CBitSet {
public:
    static constexpr int32_t kBitCount = 3;

    explicit CDisplayWindowsVistaReadiness(int32_t bitCount = kBitCount) : CBitSet(bitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};
