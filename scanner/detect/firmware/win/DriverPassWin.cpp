// CHWWin32::DoDriverPass and the 16-bit helper run: the driver pass of a
// 32-bit Windows, with the helper as the fallback for the BIOS image.
#include "detect/firmware/win/DriverPassWin.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "core/OSUtils.h"
#include "core/ScanLogger.h"
#include "core/TempFileList.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/firmware/DriverPass.h"
#include "detect/firmware/DriverPassFiles.h"
#include "detect/firmware/DriverPassHandOver.h"
#include "detect/firmware/DriverPassStore.h"
#include "detect/firmware/win/AdminOnlyFolder.h"
#include "detect/firmware/win/HelperRunner.h"
#include "detect/firmware/win/WinDriverPlatform.h"

namespace {

// One platform and one pass per process, created by the first DoDriverPass. The pass keeps a
// reference to the platform, and because the pass is declared later it is destroyed first at exit.
std::unique_ptr<CWinDriverPlatform> g_DriverPlatform;
std::unique_ptr<CDriverPass> g_DriverPass;

// Adapts the pass's progress callback to the logger; the context pointer is ignored.
void LogProgress(const char* messageId, void*) { LogMsg(messageId); }

// Example: keston false, bios true, optionRoms false sets only the E000 segment, the F000 segment
// and the SMBIOS flags.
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

// Lends the detector's host to the platform for one call: the platform never
// keeps a host past the call, however the call ends, so nothing reaches a
// host whose detector is gone.
class CHostLoan {
public:
    CHostLoan(CWinDriverPlatform& platform, IDetectorHost& host) : m_Platform(platform) { m_Platform.SetHost(&host); }
    ~CHostLoan() { m_Platform.SetHost(nullptr); }
    CHostLoan(const CHostLoan&) = delete;
    CHostLoan& operator=(const CHostLoan&) = delete;

private:
    CWinDriverPlatform& m_Platform;
};

}  // namespace

CDriverPass* GetProcessDriverPass() { return g_DriverPass.get(); }

// Lends no host, so at exit the unload acts with the caller's own rights.
void UnloadHardwareDriver() {
    if (g_DriverPass) g_DriverPass->UnloadHardwareDriver();
}

void UnloadHardwareDriverWithDetector(IDetectorHost& host) {
    if (!g_DriverPass) return;
    // The loan ends when the function returns, so the platform drops the host even if the unload
    // throws.
    CHostLoan loan(*g_DriverPlatform, host);
    g_DriverPass->UnloadHardwareDriver();
}

void CHWWin32::DoDriverPass(const std::string& driverPath, bool keston, bool bios, bool optionRoms) {
    LogMsg("msg_hwWinNTLowLevel");
    // Only the log line is written when no driver path is given.
    if (driverPath.empty()) return;
    // Later calls reuse the same pass and platform, so whatever the pass keeps, such as a loaded
    // driver, carries over to the next call.
    if (!g_DriverPass) {
        g_DriverPlatform = std::make_unique<CWinDriverPlatform>();
        g_DriverPass = std::make_unique<CDriverPass>(*g_DriverPlatform, GetDriverPassStore());
        g_DriverPass->m_HasAssetTag = SmbiosCopyHasAssetTag;
    }
    // The host is lent only for the length of RunDriverPass; the loan's destructor clears it on
    // every exit path.
    CHostLoan loan(*g_DriverPlatform, GetHost());
    g_DriverPass->RunDriverPass(driverPath, BuildDriverFlags(keston, bios, optionRoms), LogProgress, nullptr);
}

void CHWWin32::RunHelperProgram(const std::string& helperPath, bool optionRoms, bool smbios) {
    SHelperRunOptions options;
    options.optionRoms = optionRoms;
    options.smbios = smbios;
    LogHelperRun(RunHelperDialog(helperPath, options, GetDriverPassStore()));
}

namespace {

// The driver pass's files on this system: the admin-only folder, the driver
// and the helper.
class CWinDriverPassFiles : public IDriverPassFiles {
public:
    CWinDriverPassFiles(CHWWin32& detector, const SDriverPassWishes& wishes) : m_Detector(detector), m_Wishes(wishes) {}

    bool HasServiceToken() override { return WinThreadUsesProcessToken(); }
    bool CreateFolder(const std::string& path) override {
        // The folder is kept even when creation failed. FindFolder then still finds it, and its
        // Remove only reports whether the path is gone, since that object made nothing.
        m_Folders.push_back(std::make_unique<CAdminOnlyFolder>(path));
        return m_Folders.back()->IsCreated();
    }
    bool RemoveFolder(const std::string& path) override {
        CAdminOnlyFolder* folder = FindFolder(path);
        // For a path this object never made, nothing is deleted; it only reports whether the path
        // is absent.
        return folder ? folder->Remove() : WinIsPathGone(path);
    }
    bool RemoveFile(const std::string& path) override {
        // DeleteFileA's result is ignored: success is judged by absence, so an already missing
        // file counts as removed.
        DeleteFileA(path.c_str());
        return WinIsPathGone(path);
    }
    void RunDriverPass(const std::string& driverPath) override {
        m_Detector.DoDriverPass(driverPath, m_Wishes.keston, m_Wishes.bios, m_Wishes.optionRoms);
    }
    void UnloadDriver() override { UnloadHardwareDriverWithDetector(m_Detector.GetHost()); }
    // The helper is wanted only when BIOS data was asked for and the driver pass left no BIOS
    // image in the store.
    bool NeedsHelper() override { return m_Wishes.bios && !GetDriverPassStore().HasBiosImage(); }
    std::string CreateShortTempName() override {
        const std::string windows = WinGetWindowsDirectory(true);
        char name[MAX_PATH] = {};
        // With a unique number of 0, GetTempFileNameA creates the empty file itself. On any
        // failure the name is empty.
        if (windows.empty() || !GetTempFileNameA((windows + "Temp").c_str(), "scr", 0, name)) return std::string();
        return name;
    }
    std::string ExtractHelper(const std::string& path) override {
        const CAdminOnlyFolder* folder = FindFolder(path);
        // The helper is extracted only into a folder this object created at exactly that path;
        // otherwise the result is empty.
        return folder && folder->IsCreated() ? ExtractResourceToTempFile("HELPER", *folder) : std::string();
    }
    void RunHelper(const std::string& helperPath) override {
        m_Detector.RunHelperProgram(helperPath, m_Wishes.optionRoms, m_Wishes.smbios);
    }

private:
    // Linear search by exact path; the first match wins.
    CAdminOnlyFolder* FindFolder(const std::string& path) const {
        for (const auto& folder : m_Folders)
            if (folder->GetPath() == path) return folder.get();
        return nullptr;
    }

    CHWWin32& m_Detector;
    SDriverPassWishes m_Wishes;
    // The driver's folder and, when that is too deep for the 16-bit loader, the helper's own.
    std::vector<std::unique_ptr<CAdminOnlyFolder>> m_Folders;
};

}  // namespace

void RunWinDriverPass(CHWWin32& detector, const SDriverPassWishes& wishes) {
    CWinDriverPassFiles files(detector, wishes);
    // The folders live in files, so they are removed by its destructor when this function returns,
    // after the store has been handed over.
    RunDriverPassFiles(detector.GetHost(), files);
    HandOverDriverPassStore(GetDriverPassStore());
}
