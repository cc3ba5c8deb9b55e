/*
 * Answers the hardware detector's requests from the scan configuration and the application: test
 * exclusions and virtual-machine types are returned by reference into the configuration, temporary
 * files and privileged jobs go to the application's helpers, and user-context calls go to the
 * global functions of the same name.
 */
#include "app/scanfile/ScanDetectorHost.h"

#include "app/config/ScanConfiguration.h"
#include "app/run/AdminThread.h"
#include "app/run/ScannerApp.h"
#include "app/run/UserSwitcher.h"
#include "core/DataFile.h"

namespace {

constexpr int32_t kDriverItem = 4;  // of the appended data

}  // namespace

const CHardwareTests& CScanDetectorHost::GetConfigHwExclude() const { return m_Config.m_HwExclude; }

const CHardwareTests& CScanDetectorHost::GetCmdLineHwExclude() const { return m_Config.m_HwExcludeCmdLine; }

const CVMTypes& CScanDetectorHost::GetExitScannerVMs() const { return m_Config.m_ExitScannerVMs; }

std::string CScanDetectorHost::CreateTempFileName(const char* prefix) {
    CScannerApp* app = GetScannerApp();
    // With no application object the name is empty.
    return app ? app->CreateTempFile(prefix, true) : std::string();
}

int32_t CScanDetectorHost::ExtractDriver(const std::string& path) {
    return CDataFile().ExtractFile(kDriverItem, path, true);
}

void CScanDetectorHost::SwitchUserContext(bool toSystem) { ::SwitchUserContext(toSystem); }

bool CScanDetectorHost::IsImpersonatingUser() const { return ::IsImpersonatingUser(); }

int32_t CScanDetectorHost::RunPrivileged(void (*job)(void* arg), void* arg) { return RunOnAdminThread(job, arg); }

bool CScanDetectorHost::CollectsSoftware() const { return m_Config.Collects(kCollectSoftware); }

// Both the shortcut and the file-association setting must be on.
bool CScanDetectorHost::ScansByFileAssociations() const {
    return m_Config.m_ScanByShortcuts && m_Config.m_ScanByFileAssociations;
}
