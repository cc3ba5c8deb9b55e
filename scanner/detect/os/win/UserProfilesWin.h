// The local accounts and the registry's profile list; the scanner's own rights.
#pragma once
#include <cstdint>

#include "detect/os/UserProfile.h"

// Profile n, loading the list on the first call; an empty record (and the
// list emptied) at or past the end.
CUserProfileInfo WinGetUserProfile(uint32_t n);
// Whether the scanner's token belongs to the local Administrators group.
bool WinIsUserAdmin();
