// Flag set: Windows suite flags.
// Bit names: the inline list of hwOSHostWindowsNTServerFlags.
#pragma once
#include "core/BitSet.h"

class CWinNTSuiteFlags : public CBitSet {
public:
    static constexpr int32_t kBitCount = 9;

    explicit CWinNTSuiteFlags(int32_t bitCount = kBitCount) : CBitSet(bitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};
