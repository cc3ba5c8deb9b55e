// One user profile as the operating-system step stores it.
#pragma once
#include <cstdint>
#include <string>

#include "core/BitSet.h"

// Flag set: how a profile is kept (names of hwOSUserProfileFlags).
class CProfileFlags : public CBitSet {
public:
    static constexpr int32_t kBitCount = 4;
    enum : int32_t { kLocal = 0, kRoaming = 1, kTemporary = 2, kMandatory = 3 };

    CProfileFlags() : CBitSet(kBitCount) { TakeTypeId(s_TypeId); }
    int32_t GetTypeId() const override { return s_TypeId; }

private:
    static inline int32_t s_TypeId = 0;
};

struct CUserProfileInfo {
    static constexpr int64_t kLogonUnset = -1;  // all 64 bits set
    static constexpr uint32_t kCountUnset = 0xFFFFFFFFu;

    std::string userName;          // empty: no such profile
    int64_t lastLogon = kLogonUnset;  // ms since 1970-01-01 UTC
    uint32_t logonCount = 0;
    uint32_t userType = 0;         // hwOSUserProfileType
    std::string homeDir;
    CProfileFlags flags;
};
