#include "detect/software/win/SoftwareIdTagsWin.h"

#include <string>

#include "core/CodePage.h"
#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "core/win/DosFindRecord.h"
#include "detect/detector/HWDetect.h"
#include "detect/software/SoftwareIdTags.h"

namespace {

constexpr int32_t kCsidlCommonAppData = 35;

// With the software walk's record: names the code page cannot hold come by
// their short names, which open, and the listing says so. Each entry is
// handed on as it is met.
void ListFolder(const std::string& folder, bool directories, const VisitFolderEntryFn& visit) {
    CDosFindRecord record;
    const uint32_t allowed = CDosFindRecord::kOwnHidden | CDosFindRecord::kOwnSystem |
                             (directories ? CDosFindRecord::kOwnDirectory : 0u);
    for (int32_t rc = record.FindFirst(WithPathSeparator(folder) + "*", allowed); rc == 0; rc = record.FindNext()) {
        if (((record.m_Attributes & CDosFindRecord::kOwnDirectory) != 0) != directories) continue;
        if (directories && (record.m_Name == "." || record.m_Name == "..")) continue;
        visit({record.m_Name, WideToUtf8(record.LongName()), record.m_Size});
    }
    record.ReportNamesOutsideTheCodePage("CHWWin32::GetSoftwareIdentificationTags");
}

}  // namespace

void GetSoftwareIdentificationTags(CHWDetect& detector) {
    const char* method = "CHWWin32::GetSoftwareIdentificationTags";
    LogMsg("msg_hwd_GetInstalledSoftIdentificationTags");
    CTagFileList& processed = detector.GetProcessedTagFiles();
    CollectTagFiles(WinGetSpecialFolder(kCsidlCommonAppData), detector.GetInstallLocations(), processed, ListFolder,
                    ListedPathOf);
    ParseTagFiles(detector.GetStore(), detector.GetTagIndex(), processed);
    processed.ReportLeftUnread(method);
}
