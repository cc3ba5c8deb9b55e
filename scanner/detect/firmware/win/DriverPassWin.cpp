// CHWWin32::DoDriverPass and the 16-bit helper run: the driver pass of a
// 32-bit Windows, with the helper as the fallback for the BIOS image.
#include "detect/firmware/win/DriverPassWin.h"

#include <memory>

#include "core/ScanLogger.h"
#include "core/TempFileList.h"
#include "detect/cpu/VirtualMachine.h"
#include "detect/cpu/win/VirtualMachineWin.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/firmware/DriverPass.h"
#include "detect/firmware/DriverPassHandOver.h"
#include "detect/firmware/DriverPassStore.h"
#include "detect/firmware/win/AdminOnlyFolder.h"
#include "detect/firmware/win/HelperRunner.h"
#include "detect/firmware/win/WinDriverPlatform.h"

namespace {

std::unique_ptr<CWinDriverPlatform> g_DriverPlatform;
std::unique_ptr<CDriverPass> g_DriverPass;

void LogProgress(const char* messageId, void*) { LogMsg(messageId); }

CWin32DrvFlags BuildDriverFlags(bool keston, bool bios, bool optionRoms) {
    CWin32DrvFlags flags;
    if (keston) flags.Set(CWin32DrvFlags::kKeston);
    if (bios) {
        flags.Set(CWin32DrvFlags::kSegmentE000);
        flags.Set(CWin32DrvFlags::kSegmentF000);
        flags.Set(CWin32DrvFlags::kSmbios);
    }
    if (optionRoms) flags.Set(CWin32DrvFlags::kOptionRoms);
    return flags;
}

}  // namespace

CDriverPass* GetProcessDriverPass() { return g_DriverPass.get(); }

void UnloadHardwareDriver() {
    if (g_DriverPass) g_DriverPass->UnloadHardwareDriver();
}

void CHWWin32::DoDriverPass(CAdminOnlyFolder& folder, const std::string& driverPath, bool keston, bool bios,
                            bool optionRoms, bool smbios) {
    LogMsg("msg_hwWinNTLowLevel");
    // A 64-bit Windows (also under WOW64) loads no 32-bit driver or 16-bit helper.
    if (WinGetWin64Architecture() != kWin64None) return;
    if (!driverPath.empty()) {
        if (!g_DriverPass) {
            g_DriverPlatform = std::make_unique<CWinDriverPlatform>(GetHost());
            g_DriverPass = std::make_unique<CDriverPass>(*g_DriverPlatform, GetDriverPassStore());
            g_DriverPass->m_HasAssetTag = SmbiosCopyHasAssetTag;
        }
        g_DriverPass->RunDriverPass(driverPath, BuildDriverFlags(keston, bios, optionRoms), LogProgress, nullptr);
    }
    if (bios && !GetDriverPassStore().HasBiosImage()) RunHelperProgram(folder, optionRoms, smbios);
    HandOverDriverPassStore(GetDriverPassStore());
}

void CHWWin32::RunHelperProgram(CAdminOnlyFolder& folder, bool optionRoms, bool smbios) {
    GetHost().SwitchUserContext(true);
    const std::string path = ExtractResourceToTempFile("HELPER", folder);
    GetHost().SwitchUserContext(false);
    if (path.empty()) return;
    SHelperRunOptions options;
    options.optionRoms = optionRoms;
    options.smbios = smbios;
    const SHelperRunResult result = RunHelperDialog(path, options, GetDriverPassStore());
    LogDebug("%s: helper started: %s, blocks accepted: %lu, refused: %lu", "RunHelperProgram",
             result.started ? "yes" : "no", static_cast<unsigned long>(result.blocksAccepted),
             static_cast<unsigned long>(result.blocksRefused));
    if (result.timedOut) LogDebug("%s: the helper did not end in time and was stopped", "RunHelperProgram");
    UnregisterTempFile(path, true);
}
