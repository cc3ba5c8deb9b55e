// Small values of the Windows installation that several steps read.
#pragma once
#include <string>

// The file's version cut to "major.minor" and its description; either output
// may be null. False when the file has no readable version resource.
bool GetFileVersionStrings(const std::string& path, std::string* version, std::string* description);
// The first character of Setup's "BootDir", or ' ' when it is missing.
char WinGetBootDriveLetter();
std::string WinGetRegisteredOwner();
std::string WinGetRegisteredOrganization();
