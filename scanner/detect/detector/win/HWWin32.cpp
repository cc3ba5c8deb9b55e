#include "detect/detector/win/HWWin32.h"

#include <new>
#include <string>

#include "core/ScanLogger.h"
#include "core/TempFileList.h"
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
    RegisterTempFile(name);
    LogDebug("%s: successfully created temp file: %s", method, name.c_str());
    GetHost().SwitchUserContext(true);
    const int32_t extracted = GetHost().ExtractDriver(name);
    GetHost().SwitchUserContext(false);
    if (extracted == 0) {
        if (g_pfnDriverPass) g_pfnDriverPass(*this, name, keston, bios, extensions, smbios);
    } else {
        LogWarning("%s: failed to extract NT driver", method);
    }
    UnregisterTempFile(name, true);
#endif
}
