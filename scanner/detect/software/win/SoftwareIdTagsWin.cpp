#include "detect/software/win/SoftwareIdTagsWin.h"

#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "detect/detector/HWDetect.h"
#include "detect/software/SoftwareIdTags.h"

namespace {
constexpr int32_t kCsidlCommonAppData = 35;
}

void GetSoftwareIdentificationTags(CHWDetect& detector) {
    const char* method = "CHWWin32::GetSoftwareIdentificationTags";
    LogMsg("msg_hwd_GetInstalledSoftIdentificationTags");
    std::set<std::string>& processed = detector.GetProcessedTagFiles();
    const std::string folder = WinGetSpecialFolder(kCsidlCommonAppData);
    if (!folder.empty()) CollectTagFilesFromDataFolders(folder, processed);
    CollectTagFilesFromDirectories(detector.GetInstallLocations(), processed);
    for (const std::string& path : processed) {
        LogDebug("%s: Tags File location: %s", method, path.c_str());
        ParseSoftwareIdentificationTags(detector.GetStore(), detector.GetTagIndex(), path);
    }
}
