// Flag set: privileges of the current user.
// Bit names: the inline list of hwOSCurrentUserPrivilege.
#pragma once
#include "core/BitSet.h"

class COSCurrentUserPrivileges : public CBitSet {
public:
    static constexpr int32_t kBitCount = 1;

    explicit COSCurrentUserPrivileges(int32_t bitCount = kBitCount) : CBitSet(bitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};
