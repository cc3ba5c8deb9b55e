// One user profile as the operating-system step stores it.
#pragma once
#include <cstdint>
#include <string>

#include "core/ProfileFlags.h"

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
