// Flag set: media of a drive.
// Bit names: the values of enumDriveMedia.
#pragma once
#include "core/BitSet.h"

class CDriveMedia : public CBitSet {
public:
    static constexpr int32_t kBitCount = 11;
    static constexpr int32_t kBitNamesList = 0xC00014;

    explicit CDriveMedia(int32_t bitCount = kBitCount) : CBitSet(bitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};
