#include "detect/detector/win/HWWin32.h"

#include <new>
#include <string>

#include "core/ScanLogger.h"
#include "core/TempFileList.h"
#include "detect/firmware/win/SmbiosSourcesWin.h"
#ifndef _WIN64
#include "detect/firmware/win/AdminOnlyFolder.h"
#endif
#include "detect/storage/DiskStep.h"

namespace {

enum : int32_t { kTestBIOS = 0, kTestBiosExtensions = 29, kTestSmbios = 30, kTestKestonAssetTag = 31 };

}  // namespace

CHWDetect* CreateHWDetect(CHwRoot& store, const COverrideRules* overrideRules, IDetectorHost& host) {
    return new (std::nothrow) CHWWin32(store, overrideRules, host);
}

CHWWin32::CHWWin32(CHwRoot& store, const COverrideRules* overrideRules, IDetectorHost& host)
    : CHWDetect(store, overrideRules, host) {
    // The construction's own lines are sub-step lines; the caller's prefix
    // comes back afterwards.
    const CScanLogger* logger = GetActiveLogger();
    const std::string callerPrefix = logger ? logger->GetPrefix() : std::string();
    SetLogPrefix("   - ");
    RunDriverPass();
    PreScanVolumes();
    SetLogPrefix(callerPrefix);
}

CHWWin32::~CHWWin32() = default;

void CHWWin32::RunDriverPass() {
    RunDriverPassWithDriver();
    // With the BIOS and SMBIOS wanted, some source must answer: Windows' own when no driver did.
    if (IsTestOn(kTestBIOS) && IsTestOn(kTestSmbios)) CheckSmbiosSource();
}

void CHWWin32::RunDriverPassWithDriver() {
    const bool keston = IsTestOn(kTestKestonAssetTag), bios = IsTestOn(kTestBIOS),
               extensions = IsTestOn(kTestBiosExtensions), smbios = IsTestOn(kTestSmbios);
#ifdef _WIN64
    // A 64-bit Windows loads no 32-bit driver: the pass only uses its other sources.
    if (g_pfnDriverPass) g_pfnDriverPass(*this, std::string(), keston, bios, extensions, smbios);
#else
    const char* method = "CHWWin32::CHWWin32";
    const std::string name = GetHost().CreateTempFileName("scv");
    if (name.empty()) {
        LogDebug("%s: failed to create temp file", method);
        return;
    }
    // The driver and the helper go into a new folder that only SYSTEM and
    // the administrators can write; the temporary name reserves its name.
    GetHost().SwitchUserContext(true);
    CAdminOnlyFolder folder(name + ".d");
    GetHost().SwitchUserContext(false);
    UnregisterTempFile(name, true);
    if (!folder.IsCreated()) {
        LogWarning("%s: failed to create the driver folder %s.d", method, name.c_str());
        return;
    }
    const std::string driverPath = folder.GetFilePath(name.substr(name.find_last_of("\\/") + 1));
    RegisterTempFile(driverPath);
    LogDebug("%s: successfully created temp file: %s", method, driverPath.c_str());
    GetHost().SwitchUserContext(true);
    const int32_t extracted = GetHost().ExtractDriver(driverPath);
    GetHost().SwitchUserContext(false);
    if (extracted != 0) LogWarning("%s: failed to extract NT driver", method);
    DoDriverPass(folder, extracted == 0 ? driverPath : std::string(), keston, bios, extensions, smbios);
    if (g_pfnDriverPass) g_pfnDriverPass(*this, std::string(), keston, bios, extensions, smbios);
    UnregisterTempFile(driverPath, true);
#endif
}
