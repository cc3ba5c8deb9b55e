#include "detect/detector/win/HWWin32.h"

#include <new>
#include <string>

#include "core/ScanLogger.h"
#include "detect/firmware/win/SmbiosSourcesWin.h"
#ifndef _WIN64
#include "detect/cpu/VirtualMachine.h"
#include "detect/cpu/win/VirtualMachineWin.h"
#include "detect/firmware/win/DriverPassWin.h"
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

CHWWin32::~CHWWin32() {
#ifndef _WIN64
    // What a pass that ended early left is removed while the host can still
    // switch to the service's rights.
    UnloadHardwareDriverWithDetector(GetHost());
#endif
}

void CHWWin32::RunDriverPass() {
    const bool driverLoads = RunDriverPassWithDriver();
    // With the BIOS and SMBIOS wanted, some source must answer: Windows' own
    // when no driver did, the firmware table first where none is loaded.
    if (IsTestOn(kTestBIOS) && IsTestOn(kTestSmbios)) CheckSmbiosSource(!driverLoads);
}

bool CHWWin32::RunDriverPassWithDriver() {
    const bool keston = IsTestOn(kTestKestonAssetTag), bios = IsTestOn(kTestBIOS),
               extensions = IsTestOn(kTestBiosExtensions), smbios = IsTestOn(kTestSmbios);
#ifdef _WIN64
    // A 64-bit Windows loads no 32-bit driver: the pass only uses its other sources.
    if (g_pfnDriverPass) g_pfnDriverPass(*this, std::string(), keston, bios, extensions, smbios);
    return false;
#else
    // A 32-bit scanner on a 64-bit Windows (WOW64) loads no driver or helper either.
    const bool driverLoads = WinGetWin64Architecture() == kWin64None;
    if (driverLoads) {
        SDriverPassWishes wishes;
        wishes.keston = keston;
        wishes.bios = bios;
        wishes.optionRoms = extensions;
        wishes.smbios = smbios;
        RunWinDriverPass(*this, wishes);
    }
    if (g_pfnDriverPass) g_pfnDriverPass(*this, std::string(), keston, bios, extensions, smbios);
    return driverLoads;
#endif
}
