// Definition ids of the default programs, startup applications, shortcuts
// and standard folders of the operating-system group.
#pragma once
#include <cstdint>

namespace startupid {
// The declaration order is not numeric order. 0x1450 is skipped between the browser and mail ids,
// and the values further down jump backwards. A new id has to be checked against the whole list,
// not only against its neighbours.
constexpr int32_t kWebBrowser = 0x144C;
constexpr int32_t kWebBrowserParameters = 0x144D;
constexpr int32_t kWebBrowserDescription = 0x144E;
constexpr int32_t kWebBrowserVersion = 0x144F;
constexpr int32_t kMailClient = 0x1451;
constexpr int32_t kMailClientParameters = 0x1452;
constexpr int32_t kMailClientDescription = 0x1453;
constexpr int32_t kMailClientVersion = 0x1454;
constexpr int32_t kStartupAppsName = 0x145F;
constexpr int32_t kStartupAppsParams = 0x1582;
// The shortcut ids run 0x15D9, 0x15DA, 0x15E0, 0x15F4 and 0x15F5, then drop back to 0x15EF through
// 0x15F3 below, so their values do not follow this order.
constexpr int32_t kShortcutPath = 0x15D9;
constexpr int32_t kShortcutFilename = 0x15DA;
constexpr int32_t kShortcutLocation = 0x15E0;
constexpr int32_t kShortcutWindowType = 0x15F4;
constexpr int32_t kShortcutVolumeType = 0x15F5;
constexpr int32_t kShortcutBasePath = 0x15EF;
constexpr int32_t kShortcutRemainingPath = 0x15F0;
constexpr int32_t kShortcutDescription = 0x15F3;
constexpr int32_t kShortcutWorkingDirectory = 0x15F1;
constexpr int32_t kShortcutCommandLine = 0x15F2;
// These folder ids take 0x15D3 through 0x15D8, directly below kShortcutPath at 0x15D9.
constexpr int32_t kProgramFilesDir = 0x15D3;
constexpr int32_t kCurrentUserDesktopDir = 0x15D4;
constexpr int32_t kAllUsersDesktopDir = 0x15D5;
constexpr int32_t kCurrentUserStartMenuDir = 0x15D6;
constexpr int32_t kAllUsersStartMenuDir = 0x15D7;
constexpr int32_t kRecycleBin = 0x15D8;
// These folder ids take 0x15E3 through 0x15EB, inside the range the shortcut ids use between
// 0x15E0 and 0x15EF.
constexpr int32_t kAdminTools = 0x15E3;
constexpr int32_t kAllUsersAdminTools = 0x15E4;
constexpr int32_t kAppData = 0x15E5;
constexpr int32_t kAllUsersAppData = 0x15E6;
constexpr int32_t kDocuments = 0x15E7;
constexpr int32_t kAllUsersDocuments = 0x15E8;
constexpr int32_t kControlPanel = 0x15E9;
constexpr int32_t kCookies = 0x15EA;
constexpr int32_t kFonts = 0x15EB;
}  // namespace startupid
