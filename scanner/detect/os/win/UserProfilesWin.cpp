#include "detect/os/win/UserProfilesWin.h"

// Not built yet: no profiles, no rights.
CUserProfileInfo WinGetUserProfile(uint32_t) { return {}; }
bool WinIsUserAdmin() { return false; }
