// The names of this machine and of the account the scanner runs as.
#pragma once
#include <string>

// The NetBIOS computer name; empty on failure.
std::string WinGetComputerName();
// The account name of the calling thread; empty on failure.
std::string WinGetUserName();
// The domain of the calling thread's account (the process's when the
// thread does not impersonate); empty on failure.
std::string WinGetUserDomainName();
// The workgroup or domain the workstation belongs to; empty on failure.
std::string WinGetWorkgroupName();
