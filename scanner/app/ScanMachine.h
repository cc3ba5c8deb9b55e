// The scan's working object: where files go, the detection steps and the
// asset fields. This first form decides file names; the data store, the
// detector and the asset fields join it later.
#pragma once
#include <cstdint>
#include <string>

class CQSEScanCmdLine;
class CScanConfiguration;

class CScanMachine {
public:
    CScanMachine(const CQSEScanCmdLine& cmdLine, const CScanConfiguration& config);

    int32_t RunDetectionStep(int32_t step);
    void ConstructAssets();
    bool HasAssetTag() const;
    std::string GetComputerNameText() const;

    int32_t FindLocalSavePath(std::string& folder) const;
    // ".xsf" for any kind but 1 (".dsf").
    int32_t GetLocalScanFilePath(std::string& path, int32_t kind) const;
    // Either pointer may be null when that name is not wanted.
    int32_t GetLogFilePaths(std::string* local, std::string* offsite) const;

    static const char* GetScanFileExtension(int32_t kind) { return kind == 1 ? ".dsf" : ".xsf"; }

private:
    const CQSEScanCmdLine& m_CmdLine;
    const CScanConfiguration& m_Config;
};
