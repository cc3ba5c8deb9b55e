// Flag set: user profile flags.
// Bit names: the inline list of hwOSUserProfileFlags.
#pragma once
#include "core/BitSet.h"

class CProfileFlags : public CBitSet {
public:
    static constexpr int32_t kBitCount = 4;
    enum : int32_t { kLocal = 0, kRoaming = 1, kTemporary = 2, kMandatory = 3 };

    explicit CProfileFlags(int32_t bitCount = kBitCount) : CBitSet(bitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};
