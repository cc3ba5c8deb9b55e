// The media of the drive that holds a path, as a value of the drive media list
// (1 local hard disk, 2 removable, 3 CD-ROM, 4 network, 6 RAM disk, 8 unknown),
// and the storage bus type of the disk behind a path (7 USB, 0 unknown).
#pragma once
#include <cstdint>
#include <string>

int32_t WinGetDriveMedia(const std::string& path);
uint32_t GetDiskInterfaceType(const std::string& path);
