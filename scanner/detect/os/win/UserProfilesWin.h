// The local accounts and the registry's profile list; the scanner's own rights.
#pragma once
#include <winsock2.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

#include "detect/os/UserProfile.h"

class IProfileAccounts;

// Profile n, loading the list on the first call; an empty record (and the
// list emptied) at or past the end.
CUserProfileInfo WinGetUserProfile(uint32_t n);
// Merges every subkey of a profile list (under HKEY_LOCAL_MACHINE or
// HKEY_CURRENT_USER) into profiles, in the registry's subkey order.
void WinReadProfileList(HKEY root, const std::string& listPath, std::vector<CUserProfileInfo>& profiles,
                        IProfileAccounts& accounts);
// Whether the scanner's token belongs to the local Administrators group.
bool WinIsUserAdmin();
// Whether WMI lists user ("Domain\Name", exact) in the local group.
bool WinCheckRightInGroups(const std::string& group, const std::string& user);
// hwOSUserProfileType of a user by its local groups: 3 Administrators,
// 2 Users, 1 Guests, else 0.
uint32_t WinGetUserGroupLevel(const std::string& user);
