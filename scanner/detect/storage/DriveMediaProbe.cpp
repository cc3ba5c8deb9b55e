#include "detect/storage/DriveMediaProbe.h"

#ifndef _WIN32
#include "core/PathHelpers.h"

// Away from Windows a path's form is all there is to go by.
int32_t WinGetDriveMedia(const std::string& path) {
    const std::string root = GetPathRoot(path);
    if (root.size() == 2) return 1;
    if (root.size() > 2) return 4;
    return 8;
}

uint32_t GetDiskInterfaceType(const std::string&) { return 0; }
#endif
