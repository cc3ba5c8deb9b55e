/*
 * Answers both path questions by building a fresh CVolumeResolver over the shared Windows storage
 * system on each call.
 */
#include "detect/storage/DiskStep.h"
#include "detect/storage/DriveMediaProbe.h"
#include "detect/storage/win/StorageSystemWin.h"

int32_t WinGetDriveMedia(const std::string& path) {
    CVolumeResolver resolver(GetWinStorageSystem());
    return resolver.GetPathMedia(path);
}

uint32_t GetDiskInterfaceType(const std::string& path) {
    CVolumeResolver resolver(GetWinStorageSystem());
    return resolver.GetDiskInterfaceType(path);
}
