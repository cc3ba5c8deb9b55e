/*
 * Works out where the local scan and log files go, from the command-line folder and name or else
 * the current directory. The detection and asset calls do nothing yet and report success.
 */
#include "app/ScanMachine.h"

#include <filesystem>

#include "app/AppPlatform.h"
#include "app/ScanCmdLine.h"
#include "app/ScanConfiguration.h"

CScanMachine::CScanMachine(const CQSEScanCmdLine& cmdLine, const CScanConfiguration& config)
    : m_CmdLine(cmdLine), m_Config(config) {}

int32_t CScanMachine::RunDetectionStep(int32_t) {
    if (!m_Config.Collects(kCollectHardware)) return 0;
    return 0;  // the detector is not built yet
}

void CScanMachine::ConstructAssets() {}

bool CScanMachine::HasAssetTag() const { return false; }

std::string CScanMachine::GetComputerNameText() const { return AppGetComputerName(); }

int32_t CScanMachine::FindLocalSavePath(std::string& folder) const {
    if (!m_CmdLine.m_LocalScanFolder.empty()) {
        folder = m_CmdLine.m_LocalScanFolder;
        return 0;
    }
    std::error_code ec;
    // With no folder on the command line the current directory is used; -1 when it cannot be read.
    folder = std::filesystem::current_path(ec).string();
    return ec ? -1 : 0;
}

int32_t CScanMachine::GetLocalScanFilePath(std::string& path, int32_t kind) const {
    std::string folder;
    if (int32_t rc = FindLocalSavePath(folder)) return rc;
    // With the default name, kind 0 and folder "/work", this gives "/work/local$.xsf".
    path = (std::filesystem::path(folder) / (m_CmdLine.m_LocalScanFileName + GetScanFileExtension(kind))).string();
    return 0;
}

int32_t CScanMachine::GetLogFilePaths(std::string* local, std::string* offsite) const {
    int32_t rc = 0;
    if (local) {
        std::string path;
        rc = GetLocalScanFilePath(path, 0);
        // The log sits beside the scan file, e.g. "local$.xsf" gives "local$.log"; any failure to
        // find the path becomes -1.
        if (rc == 0) *local = std::filesystem::path(path).replace_extension("log").string();
        else rc = -1;
    }
    if (offsite) offsite->clear();  // offsite saving is not configured yet
    return rc;
}
