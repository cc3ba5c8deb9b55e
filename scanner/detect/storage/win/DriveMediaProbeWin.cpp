#include <windows.h>

#include "core/PathHelpers.h"
#include "detect/storage/DriveMediaProbe.h"

int32_t WinGetDriveMedia(const std::string& path) {
    std::string root = GetPathRoot(path);
    if (root.empty()) root = path;
    switch (GetDriveTypeA(WithPathSeparator(root).c_str())) {
        case DRIVE_REMOVABLE: return 2;
        case DRIVE_FIXED: return 1;
        case DRIVE_REMOTE: return 4;
        case DRIVE_CDROM: return 3;
        case DRIVE_RAMDISK: return 6;
        default: return 8;
    }
}
