#include "detect/software/win/SoftwareIdTagsWin.h"

#include <string>
#include <vector>

#include "core/OSFindData.h"
#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "detect/detector/HWDetect.h"
#include "detect/software/SoftwareIdTags.h"

namespace {

constexpr int32_t kCsidlCommonAppData = 35;

// Through the ANSI find functions, as the software walk lists folders: the
// names come in the code page every other path of the scan is in.
std::vector<std::string> ListFolder(const std::string& folder, bool directories) {
    std::vector<std::string> names;
    COSFindData record;
    const int32_t allowed = static_cast<int32_t>(kOSFileHidden | kOSFileSystem | (directories ? kOSFileDirectory : 0u));
    for (int32_t rc = OSFindFirstFile(WithPathSeparator(folder) + "*", allowed, record); rc == 0;
         rc = OSFindNextFile(record)) {
        if (((record.m_Attributes & kOSFileDirectory) != 0) == directories) names.push_back(record.m_Name);
    }
    OSFindClose(record);
    return names;
}

}  // namespace

void GetSoftwareIdentificationTags(CHWDetect& detector) {
    const char* method = "CHWWin32::GetSoftwareIdentificationTags";
    LogMsg("msg_hwd_GetInstalledSoftIdentificationTags");
    std::set<std::string>& processed = detector.GetProcessedTagFiles();
    const std::string folder = WinGetSpecialFolder(kCsidlCommonAppData);
    if (!folder.empty()) CollectTagFilesFromDataFolders(folder, processed, ListFolder);
    CollectTagFilesFromDirectories(detector.GetInstallLocations(), processed, ListFolder);
    for (const std::string& path : processed) {
        LogDebug("%s: Tags File location: %s", method, path.c_str());
        ParseSoftwareIdentificationTags(detector.GetStore(), detector.GetTagIndex(), path);
    }
}
