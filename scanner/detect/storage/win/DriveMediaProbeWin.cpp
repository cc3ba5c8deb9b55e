#include <windows.h>

#include "core/PathHelpers.h"
#include "detect/storage/DiskStep.h"
#include "detect/storage/DriveMediaProbe.h"
#include "detect/storage/win/StorageSystemWin.h"

namespace {

// The root of the volume that holds path: a folder mount point's own root,
// not the drive root above it.
std::string VolumeRootOf(const std::string& path) {
    char root[MAX_PATH + 1] = {};
    if (!path.empty() && GetVolumePathNameA(path.c_str(), root, MAX_PATH)) return WithPathSeparator(root);
    const std::string given = GetPathRoot(path);
    return WithPathSeparator(given.empty() ? path : given);
}

}  // namespace

int32_t WinGetDriveMedia(const std::string& path) {
    CVolumeResolver resolver(GetWinStorageSystem());
    return resolver.GetDriveMedia(VolumeRootOf(path));
}

uint32_t GetDiskInterfaceType(const std::string& path) {
    CVolumeResolver resolver(GetWinStorageSystem());
    return resolver.GetDiskInterfaceType(path);
}
