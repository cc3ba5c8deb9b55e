// The scan's working object: it owns the hardware data store, evaluates the
// asset fields and decides where scan files and log files go and what they
// are called.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>

#include "swscan/SoftwareScanScope.h"

class CHWDetect;
class CHwIndex;
class CHwRoot;
class IDetectorHost;
class CQSEFile;
class COverrideRules;
class CPackageInfo;
class CQSEBaseDrive;
class CQSEScanCmdLine;
class CQSESoftwareScanStatus;
class CScanConfiguration;
class CScanStorageHandOver;
class CTempStorage;
class IStorageHandOver;

class CScanMachine {
public:
    static constexpr int32_t kMaxSaveFolderNames = 500;

    // The disk step's hand-over writes into config (media, excluded folders).
    CScanMachine(const CQSEScanCmdLine& cmdLine, CScanConfiguration& config);
    ~CScanMachine();
    CScanMachine(const CScanMachine&) = delete;
    CScanMachine& operator=(const CScanMachine&) = delete;

    CHwRoot& GetHwRoot() { return *m_HwRoot; }
    const CHwRoot& GetHwRoot() const { return *m_HwRoot; }

    // Stand-ins for the detector's step and virtual-machine exit (tests): when
    // set, they answer instead of the detector.
    std::function<int32_t(int32_t step)> m_DetectionStep;
    std::function<bool()> m_ExitScanVM;
    // 0 without hardware collection or without a detector, else the step's result.
    int32_t RunDetectionStep(int32_t step);
    // The hardware detector, made by CheckRunConditions; null before and
    // where the platform has none.
    CHWDetect* GetDetector() { return m_Detector.get(); }

    // Creates the detector; 20 for an excluded virtual machine, else the
    // schedule's answer.
    int32_t CheckRunConditions();
    // 5 when the schedule says no scan today or the last scan is recent enough.
    int32_t CheckSchedule();
    int32_t CheckSchedule(time_t now);
    // 0 when the previous scan file was looked up, else the lookup's result;
    // age stays -1 when the file is missing.
    int32_t GetScanFileAgeDays(int32_t& age, time_t now) const;

    void ConstructAssets();
    bool HasAssetTag() const;
    // hwLocalMachineID, else hwIPHostName; empty when neither is stored.
    std::string GetComputerNameText() const;

    std::string GetAssetTag() const;
    int32_t GetScanFileName(std::string& name, int32_t kind) const;
    int32_t GetOffsiteScanFilePath(std::string& path, int32_t kind) const;
    int32_t FindLocalSavePath(std::string& folder) const;
    int32_t GetLocalScanFilePath(std::string& path, int32_t kind) const;
    int32_t FindLocalRefillScanFile(std::string& path) const;
    int32_t FindOffsiteRefillScanFile(std::string& path) const;
    // Either pointer may be null when that name is not wanted.
    int32_t GetLogFilePaths(std::string* local, std::string* offsite) const;
    std::string FindLocalDriveSaveFolder() const;

    // Stored files: a file the software scan selected (open, read position
    // kept), and the storage every producer appends to.
    int32_t StoreScannedFile(const std::string& directory, CQSEFile& file);
    CTempStorage& GetTempStorage() { return *m_TempStorage; }
    // Commands run from here on leave no stored output.
    void StopStoringCommandOutput();

    bool IsSoftwareUsageEnabled() const;
    std::string GetUsageDataFileName() const;
    // The usage checkpoint counts when touched within this many seconds.
    static constexpr int64_t kUsageCheckpointMaxAge = 48 * 3600;
    // Whether a checkpoint modified at modified (seconds) is current at now.
    static bool IsUsageCheckpointCurrent(int64_t modified, int64_t now);
    // The software scan's scope: volumes, the directories the sources name,
    // and the volume the walk is on.
    bool AddVolume(const CQSEBaseDrive* drive, const CHwIndex* mountPointItem, int32_t media = -1);
    void UpdateDirectoryScanList();
    void ReportScanVolumes();
    bool SelectNextVolume() { return m_Scope.SelectNextVolume(); }
    bool IsVolumeBeingScanned() const { return m_Scope.IsVolumeBeingScanned(); }
    void FinishVolume() { m_Scope.FinishVolume(); }
    bool IsSoftwareScanFinished() const;
    // The counts of the volume just walked go onto its mount-point item.
    void StoreMountPointScanStatistics(const CQSESoftwareScanStatus& status);
    CSoftwareScanScope& GetScope() { return m_Scope; }
    // Where the disk step hands its drives over.
    IStorageHandOver& GetStorageHandOver();
    const CSoftwareScanScope& GetScope() const { return m_Scope; }
    void AddScanDirectory(const std::string& path);
    void AddScanPathList(const std::string& text);
    // The hwMountPoints instance whose mount path is the longest prefix of path.
    std::unique_ptr<CHwIndex> FindMountPointItem(const std::string& path) const;
    bool IsPathsOptionRoot(const std::string& root) const;
    // "-paths:" decides the scope alone.
    bool IsPathsOptionInForce() const;
    // Sources owned elsewhere; any may be missing.
    const COverrideRules* m_pOverrideRules = nullptr;
    CPackageInfo* m_pPackageInfo = nullptr;  // the detector fills it
    std::string m_UsageDataFile;  // the software usage data file the run-state channel names
    // The folders of the files that a usage data file (gzip or zlib XML) lists.
    void AddUsageDirectories(const std::string& fileName);

    // Values the run-state channel provides; empty until it offers them.
    std::string m_RunStateScanDir;
    std::string m_RunStateAssetTag;

    // Set by the save step.
    std::string m_LocalScanFilePath;
    std::string m_LocalScanFolder;

    static const char* GetScanFileExtension(int32_t kind) { return kind == 1 ? ".dsf" : ".xsf"; }
    // Blanks stripped, characters that may not stand in a file name made "_",
    // "_" after a device's name (CON, COM1, ...).
    static std::string MakeSafeFileName(const std::string& text);
    // The candidate or the first of candidate.001 to .499 that no file or link
    // holds, created when missing; 1 when none is left or creation fails.
    static int32_t TakeUniqueSaveFolder(const std::string& candidate, std::string& folder);
    static std::string JoinPath(const std::string& folder, const std::string& name);

private:
    void CreateDetector();
    std::string HomeDirectory() const;
    // The "-p:"/"-o:" folder, else the configured save path.
    std::string OffsiteFolder() const;
    // The previous scan file: the local one when the scan is saved locally.
    int32_t FindRefillScanFile(std::string& path) const;
    void AddScanDirectory(const std::string& path, int32_t depth);
    void AddDirectoryToVolume(const CQSEBaseDrive* drive, const std::string& path, const CHwIndex* item);
    std::unique_ptr<CHwIndex> AddMountPointItem(const std::string& root, int32_t type, int32_t media);
    void AddEnvironmentDirectories();
    void AddShortcutDirectories();
    void AddServiceDirectories();
    void AddJavaHomeDirectories();
    void AddProgramFilesDirectory();
    void AddAssociatedDirectories();
    void AddInstalledApplicationDirectories();
    std::string BuildSourceText() const;

    const CQSEScanCmdLine& m_CmdLine;
    const CScanConfiguration& m_Config;
    std::unique_ptr<CHwRoot> m_HwRoot;
    std::unique_ptr<IDetectorHost> m_DetectorHost;
    std::unique_ptr<CHWDetect> m_Detector;
    std::unique_ptr<CTempStorage> m_TempStorage;
    CSoftwareScanScope m_Scope;
    std::unique_ptr<CScanStorageHandOver> m_StorageHandOver;
};

// The hook child-process execution calls after a command run with
// notification: its output becomes a stored file of the current scan machine.
void StoreCommandOutput(const std::string& commandLine, const std::string& cwd, const std::string& output,
                        int32_t result);

// Creates the folder when missing and proves a file can be made in it. A path
// that passes through a link or junction is refused.
bool IsGoodDirectory(const std::string& path);
