// The local accounts and the registry's profile list; the scanner's own rights.
#pragma once
#include <cstdint>
#include <string>

#include "detect/os/UserProfile.h"

// Profile n, loading the list on the first call; an empty record (and the
// list emptied) at or past the end.
CUserProfileInfo WinGetUserProfile(uint32_t n);
// Whether the scanner's token belongs to the local Administrators group.
bool WinIsUserAdmin();
// Whether WMI lists user ("Domain\Name", exact) in the local group.
bool WinCheckRightInGroups(const std::string& group, const std::string& user);
// hwOSUserProfileType of a user by its local groups: 3 Administrators,
// 2 Users, 1 Guests, else 0.
uint32_t WinGetUserGroupLevel(const std::string& user);
