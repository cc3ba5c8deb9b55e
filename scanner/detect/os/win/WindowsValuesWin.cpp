#include "detect/os/win/WindowsValuesWin.h"

// Not built yet: nothing is read.
bool GetFileVersionStrings(const std::string&, std::string* version, std::string* description) {
    if (version) version->clear();
    if (description) description->clear();
    return false;
}
char WinGetBootDriveLetter() { return ' '; }
std::string WinGetRegisteredOwner() { return {}; }
std::string WinGetRegisteredOrganization() { return {}; }
