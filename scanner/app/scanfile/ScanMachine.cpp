/*
 * Coordinates one scan's data store, temporary storage, hardware detector and scan-file locations.
 * Construction registers this machine as the receiver of executed-command output and reads the
 * supervisor's scan folder, asset tag and usage file name through the run-state channel;
 * destruction releases the detector, unhooks the output and writes back the saved file name, scan
 * folder and asset tag. In between, run checks, asset fields and local and offsite scan and log
 * paths are derived from the command line, the configuration and the store's values. Local save
 * folders are accepted only when no link lies on their path and a new file can be made in them.
 */
#include "app/scanfile/ScanMachine.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/log.h>

#include "app/assets/AssetObject.h"
#include "app/config/ScanCmdLine.h"
#include "app/config/ScanConfiguration.h"
#include "app/run/RunSchedule.h"
#include "app/run/RunStateChannel.h"
#include "app/scanfile/ScanDetectorHost.h"
#include "app/scanfile/ScanStorageHandOver.h"
#include "app/scanfile/TempStorage.h"
#include "core/CodePage.h"
#include "core/Environment.h"
#include "core/HwIndex.h"
#include "core/HwItemEnumerator.h"
#include "core/HwRoot.h"
#include "core/OSUtils.h"
#include "core/Parameters.h"
#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "core/TextHelpers.h"
#include "detect/detector/HWDetect.h"
#include "swscan/QSEFile.h"

namespace {

constexpr int32_t kIdAssetTag = 0x15FB;
constexpr int32_t kIdLocalMachineId = 0x10AE;
constexpr int32_t kIdIPHostName = 0x10A6;
constexpr int32_t kIdMountPointVolumeMedia = 0x105B;
constexpr int32_t kIdMountPointMountedTo = 0x105E;
constexpr int32_t kMediaLocalHardDisk = 1;

#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

std::string GetEnv(const char* name) {
    return g_pfnGetEnvVar ? g_pfnGetEnvVar(name) : std::string();
}

// True when the path or an existing folder above it is a link or junction:
// such a folder may have been planted to redirect the scan file. The
// system's own query, since a save folder may be longer than stat takes.
bool PassesThroughLink(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(OSFileSystemPath(path), ec);
    // A path that cannot be made absolute counts as passing through a link, so callers refuse it.
    if (ec) return true;
    std::filesystem::path walked;
    for (const auto& part : p) {
        walked /= part;
        if (!walked.has_relative_path()) continue;  // the root itself
        SPathAttributes attributes;
        // The walk stops at the first part that does not exist, since nothing below it exists to
        // be a link; e.g. for C:\a\b\c where only C:\a exists, C:\a is checked and the walk ends
        // at C:\a\b.
        if (!OSGetPathAttributes(OSNarrowPath(walked), attributes)) break;
        if (attributes.isLink) return true;
    }
    return false;
}

bool CreateFolders(const std::string& path) { return OSCreateFolders(path); }

bool PathExists(const std::string& path) {
    SPathAttributes attributes;
    return OSGetPathAttributes(path, attributes);
}

// A path without the old extension gets the new one appended: "pc7.xsf" becomes "pc7.log", and
// "pc7" becomes "pc7.log" too.
std::string ReplaceExtension(const std::string& path, const std::string& from, const std::string& to) {
    if (path.size() >= from.size() && path.compare(path.size() - from.size(), from.size(), from) == 0)
        return path.substr(0, path.size() - from.size()) + to;
    return path + to;
}

// The machine whose storage takes command output; the hook is a plain
// function, so it finds the machine here.
std::atomic<CScanMachine*> g_OutputMachine{nullptr};

}  // namespace

CScanMachine::CScanMachine(const CQSEScanCmdLine& cmdLine, CScanConfiguration& config)
    : m_CmdLine(cmdLine),
      m_Config(config),
      m_HwRoot(std::make_unique<CHwRoot>()),
      m_TempStorage(std::make_unique<CTempStorage>()),
      m_StorageHandOver(std::make_unique<CScanStorageHandOver>(*this, config)) {
    // Only one machine at a time receives command output; a machine constructed later takes over
    // the hook.
    g_OutputMachine.store(this);
    OSSetExecCommandHook(&StoreCommandOutput, nullptr);
    CRunStateChannel& channel = CRunStateChannel::GetInstance();
    // Cleared at the start, so a run that saves no local file leaves no name for the supervisor to
    // read.
    channel.WriteValue("VARNEX_SCANFILENAME", "");
    channel.AddApplianceRecords(*m_HwRoot);
    m_RunStateScanDir = channel.GetScanDir();
    m_RunStateAssetTag = channel.GetAssetTag();
    m_UsageDataFile = channel.GetUsageDataFileName();
}

CScanMachine::~CScanMachine() {
    // The detector is released first, while the store, host and storage it was given still exist.
    m_Detector.reset();
    StopStoringCommandOutput();
    m_TempStorage->Clear();
    // What the supervisor reads once the run is over.
    CRunStateChannel& channel = CRunStateChannel::GetInstance();
    if (m_Config.m_LocalSaved) channel.WriteValue("VARNEX_SCANFILENAME", m_LocalScanFilePath);
    if (!m_LocalScanFolder.empty()) channel.SetScanDir(m_LocalScanFolder);
    channel.SetAssetTag(GetAssetTag());
}

void CScanMachine::StopStoringCommandOutput() {
    CScanMachine* self = this;
    // The global is cleared only if it still points at this machine, so a newer machine's
    // registration is kept, and the hook is removed only if it is still this function.
    if (g_OutputMachine.compare_exchange_strong(self, nullptr) && OSGetExecCommandHook() == &StoreCommandOutput)
        OSSetExecCommandHook(nullptr, nullptr);
}

void StoreCommandOutput(const std::string& commandLine, const std::string& cwd, const std::string& output,
                        int32_t) {
    // The final argument is ignored, and output arriving while no machine is registered is
    // dropped.
    if (CScanMachine* machine = g_OutputMachine.load())
        machine->GetTempStorage().StoreText(kStoredSystemCommand, commandLine, cwd, output);
}

int32_t CScanMachine::StoreScannedFile(const std::string& directory, CQSEFile& file) {
    return m_TempStorage->StoreFile(kStoredFile, file.GetName(), directory, file);
}

std::string CScanMachine::GetUsageDataFileName() const {
    return CRunStateChannel::GetInstance().GetUsageDataFileName();
}

bool CScanMachine::IsUsageCheckpointCurrent(int64_t modified, int64_t now) {
    // The age may lie up to the limit on either side, so a modification time slightly ahead of now
    // also counts as current.
    const int64_t age = now - modified;
    return age >= -kUsageCheckpointMaxAge && age <= kUsageCheckpointMaxAge;
}

bool CScanMachine::IsSoftwareUsageEnabled() const {
    // True only when the checkpoint file exists, its time can be read and is current, and the
    // usage data file exists; each failing step is logged and gives false.
    const char* method = "CScanMachine::IsSoftwareUsageEnabled";
    const std::string checkpoint = CRunStateChannel::GetInstance().GetUsageCheckpointFileName();
    if (checkpoint.empty() || !wxFileExists(checkpoint)) {
        LogDebug("%s: Software usage check point file does not exist.", method);
        return false;
    }
    const time_t modified = wxFileModificationTime(checkpoint);
    if (modified == static_cast<time_t>(-1)) {
        const unsigned long error = wxSysErrorCode();
        LogDebug("%s: Can not get the modified time of software usage check point file: error %lu (%s)", method,
                 error, wxSysErrorMsgStr(error).ToStdString().c_str());
        return false;
    }
    if (!IsUsageCheckpointCurrent(static_cast<int64_t>(modified), static_cast<int64_t>(time(nullptr)))) {
        LogDebug("%s: Software usage check point file has not been updated for more than 2 days.", method);
        return false;
    }
    const std::string data = GetUsageDataFileName();
    if (!data.empty() && wxFileExists(data)) {
        LogDebug("%s: Software usage is enabled.", method);
        return true;
    }
    LogDebug("%s: Software usage file does not exist.", method);
    return false;
}

IStorageHandOver& CScanMachine::GetStorageHandOver() { return *m_StorageHandOver; }

int32_t CScanMachine::RunDetectionStep(int32_t step) {
    // An installed m_DetectionStep replaces the detector; with neither, and whenever hardware is
    // not collected, the step does nothing and returns 0.
    if (!m_Config.Collects(kCollectHardware)) return 0;
    if (m_DetectionStep) return m_DetectionStep(step);
    return m_Detector ? m_Detector->RunDetectionStep(step) : 0;
}

void CScanMachine::CreateDetector() {
    // Made once; the host is kept as a member so it lasts as long as the detector, and
    // m_pPackageInfo and m_pOverrideRules are taken only when these are first made.
    if (m_Detector) return;
    if (!m_DetectorHost) m_DetectorHost = std::make_unique<CScanDetectorHost>(m_Config, m_StorageHandOver.get(), m_pPackageInfo);
    m_Detector.reset(CreateHWDetect(*m_HwRoot, m_pOverrideRules, *m_DetectorHost));
}

int32_t CScanMachine::CheckRunConditions() {
    CreateDetector();
    // m_ExitScanVM, when set, replaces the detector's check; 20 is returned when the check asks
    // the scanner to exit, otherwise the schedule's result.
    const bool exitVM = m_ExitScanVM ? m_ExitScanVM() : m_Detector && m_Detector->ExitScanVM();
    if (exitVM) return 20;
    return CheckSchedule();
}

int32_t CScanMachine::CheckSchedule() { return CheckSchedule(time(nullptr)); }

int32_t CScanMachine::CheckSchedule(time_t now) {
    const int32_t dayOfWeek = m_CmdLine.m_ScanDayOfWeek;
    const int32_t scanDays = m_CmdLine.m_ScanDays;
    // With no day of week (-1) and no positive day count, 0 is returned without looking at any
    // file.
    if (dayOfWeek == -1 && scanDays <= 0) return 0;
    std::string previous;
    // The previous file is looked up here only for the log message.
    if (FindRefillScanFile(previous) == 0 && !previous.empty()) LogMsg("msg_scn_fsf_refillfile", previous.c_str());
    struct tm local {};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    int32_t age = -1;
    // age stays -1 when no day count applies or no previous file path is found.
    if (scanDays > 0) GetScanFileAgeDays(age, now);
    return CRunSchedule::Decide(dayOfWeek, scanDays, local.tm_wday, age);
}

int32_t CScanMachine::GetScanFileAgeDays(int32_t& age, time_t now) const {
    age = -1;
    std::string previous;
    int32_t rc = FindRefillScanFile(previous);
    if (rc != 0) return rc;
    age = CRunSchedule::AgeInDays(previous, now);
    return 0;
}

int32_t CScanMachine::FindRefillScanFile(std::string& path) const {
    return m_Config.HasFlag(kCfgFlagSaveLocal) ? FindLocalRefillScanFile(path) : FindOffsiteRefillScanFile(path);
}

void CScanMachine::ConstructAssets() {
    const char* method = "CScanMachine::ConstructAssets";
    LogDebug("%s: Assets.GetCount(): %u", method, static_cast<unsigned>(m_Config.m_AssetFields.size()));
    LogDebug("%s: Getting values", method);
    // Direct values are stored in a first pass so that the derived values of the second pass, read
    // from the store, can see them.
    for (const CAssetFieldRecord& record : m_Config.m_AssetFields) {
        if (!IsDirectAssetKind(record.m_Kind)) continue;
        std::unique_ptr<CQSEAssetObject> field = CreateAssetObject(record);
        if (field) field->StoreValue(m_HwRoot.get(), field->GetValue());
    }
    LogDebug("%s: Refreshing derived values", method);
    for (const CAssetFieldRecord& record : m_Config.m_AssetFields) {
        if (!IsDerivedAssetKind(record.m_Kind)) continue;
        std::unique_ptr<CQSEAssetObject> field = CreateAssetObject(record);
        if (field) field->StoreValue(m_HwRoot.get(), field->GetDerivedValue(*m_HwRoot));
    }
}

bool CScanMachine::HasAssetTag() const {
    return !m_HwRoot->GetValueText(kIdAssetTag, nullptr).empty();
}

std::string CScanMachine::GetComputerNameText() const {
    std::string name = m_HwRoot->GetValueText(kIdLocalMachineId, nullptr);
    if (name.empty()) name = m_HwRoot->GetValueText(kIdIPHostName, nullptr);
    return name;
}

std::string CScanMachine::GetAssetTag() const {
    // Order of sources: the store's asset tag, then the supervisor's tag unless the command line
    // names the scan file while asset data is collected, then the configured default name; e.g. no
    // stored tag, supervisor tag "PC42" and no command-line name give "PC42".
    std::string tag = m_HwRoot->GetValueText(kIdAssetTag, nullptr);
    if (!tag.empty()) return tag;
    bool cmdLineNamed = !m_CmdLine.m_ScanFileName.empty() && m_Config.Collects(kCollectAssetData);
    if (!m_RunStateAssetTag.empty() && !cmdLineNamed) return m_RunStateAssetTag;
    return m_Config.m_DefaultScanFileName;
}

std::string CScanMachine::MakeSafeFileName(const std::string& text) {
    // The text is trimmed of blanks and tabs, bytes not allowed in a file name become '_', and a
    // name of nothing but blanks gives an empty string.
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return std::string();
    size_t end = text.find_last_not_of(" \t");
    std::string name = text.substr(begin, end - begin + 1);
    for (size_t i = 0; i < name.size(); ++i) {
        uint8_t byte = static_cast<uint8_t>(name[i]);
        // A lead byte needs a byte after it; one at the very end is checked alone.
        if (PlatformIsLeadByte(byte) && i + 1 < name.size()) {
            ++i;  // both bytes of a double-byte character stay
            continue;
        }
        if (!IsValidFileNameChar(byte)) name[i] = '_';
    }
    // A device's name would send the scan to the device.
    if (IsDeviceFileName(OSPathToWide(name))) name += '_';
    return name;
}

std::string CScanMachine::JoinPath(const std::string& folder, const std::string& name) {
    // An empty folder gives the bare name, and a folder already ending in a separator gets none
    // added; e.g. \\srv\share with a.xsf gives \\srv\share\a.xsf.
    if (folder.empty()) return name;
    if (EndsWithPathSeparator(folder)) return folder + name;
    // A folder written with backslashes (a UNC share) keeps its style.
    const char separator = CPathCharacters(folder).Find('\\') != std::string::npos ? '\\' : kPathSeparator;
    return folder + separator + name;
}

int32_t CScanMachine::GetScanFileName(std::string& name, int32_t kind) const {
    // Always 0; the name stays empty only when both the asset tag and the default name are, and
    // the extension is added only to a non-empty name.
    name = MakeSafeFileName(GetAssetTag());
    if (name.empty()) name = m_Config.m_DefaultScanFileName;
    if (!name.empty()) name += GetScanFileExtension(kind);
    return 0;
}

std::string CScanMachine::OffsiteFolder() const {
    // A quoted URL, or one after a blank, is a URL all the same.
    return TrimToUrl(!m_CmdLine.m_OffsitePath.empty() ? m_CmdLine.m_OffsitePath : m_Config.m_PCSavePath);
}

int32_t CScanMachine::GetOffsiteScanFilePath(std::string& path, int32_t kind) const {
    constexpr uint32_t kSourceCommandLine = 1;
    std::string name;
    if (m_Config.m_AssetNumberSource == kSourceCommandLine && !m_CmdLine.m_ScanFileName.empty()) {
        name = m_CmdLine.m_ScanFileName;
        std::string ext = GetScanFileExtension(kind);
        // The extension is appended only when missing: with ".ext" the name "pc7" becomes
        // "pc7.ext", while "pc7.ext" stays as it is.
        if (name.size() < ext.size() || name.compare(name.size() - ext.size(), ext.size(), ext) != 0) name += ext;
    } else {
        GetScanFileName(name, kind);
    }
    if (name.empty()) return -1;
    std::string folder = OffsiteFolder();
    // No destination is no destination, not the current folder.
    if (folder.empty()) return -1;
    if (IsUrl(folder)) {
        // A URL gets a trailing slash and an escaped file name; any other folder is joined as a
        // path.
        if (folder.empty() || folder.back() != '/') folder += '/';
        path = folder + EscapeUrlFileName(name);
    } else {
        path = JoinPath(folder, name);
    }
    return 0;
}

std::string CScanMachine::HomeDirectory() const {
    std::string home = GetEnv("HOME");
    if (home.empty()) home = GetEnv("HOMEDRIVE") + GetEnv("HOMEPATH");
    return home;
}

int32_t CScanMachine::FindLocalSavePath(std::string& folder) const {
    const char* method = "CScanMachine::FindLocalSavePath()";
    // The command-line folder is taken as given, without checks.
    if (!m_CmdLine.m_LocalScanFolder.empty()) {
        folder = m_CmdLine.m_LocalScanFolder;
        return 0;
    }
    if (!m_RunStateScanDir.empty()) {
        // The supervisor's folder is created when missing and used if that succeeds; an existing
        // one is used only if it passes IsGoodDirectory, otherwise the search goes on.
        const std::string& dir = m_RunStateScanDir;
        if (!PathExists(dir)) {
            if (CreateFolders(dir)) {
                folder = dir;
                return 0;
            }
            LogDebug("%s failed to create directory '%s'.", method, dir.c_str());
        } else if (IsGoodDirectory(dir)) {
            folder = dir;
            return 0;
        }
    }
    // Fallbacks in order: the product data folder for true, then for false, then a folder on a
    // local hard disk, then home; only this chain goes through TakeUniqueSaveFolder.
    std::string candidate = GetProductDataFolder(true);
    if (!IsGoodDirectory(candidate)) {
        candidate = GetProductDataFolder(false);
        if (!IsGoodDirectory(candidate)) {
            candidate = FindLocalDriveSaveFolder();
            if (candidate.empty()) candidate = HomeDirectory();
        }
    }
    return TakeUniqueSaveFolder(candidate, folder);
}

int32_t CScanMachine::TakeUniqueSaveFolder(const std::string& candidate, std::string& folder) {
    const char* method = "CScanMachine::FindLocalSavePath()";
    if (candidate.empty()) return 1;
    // Tries the candidate, then candidate.001, .002 and on below kMaxSaveFolderNames (n = 7 gives
    // ".007"); the first name that is an existing real directory or can be created wins, and a
    // failed creation ends the search at once.
    for (int32_t n = 0; n < kMaxSaveFolderNames; ++n) {
        std::string name = candidate;
        if (n > 0) {
            char suffix[16];
            snprintf(suffix, sizeof suffix, ".%03u", static_cast<unsigned>(n));
            name += suffix;
        }
        SPathAttributes attributes;
        const bool exists = OSGetPathAttributes(name, attributes);
        // A name taken by a file or by a link is passed over.
        if (exists && (attributes.isLink || !attributes.isDirectory)) continue;
        if (PassesThroughLink(name)) continue;
        if (exists) {
            folder = name;
            return 0;
        }
        if (!CreateFolders(name)) {
            LogDebug("%s failed to create directory '%s'.", method, name.c_str());
            return 1;
        }
        LogDebug("%s successfully created directory '%s'.", method, name.c_str());
        folder = name;
        return 0;
    }
    LogMsgError("msg_scn_err_dupl_dirnames");
    return 1;
}

int32_t CScanMachine::GetLocalScanFilePath(std::string& path, int32_t kind) const {
    std::string folder;
    if (int32_t rc = FindLocalSavePath(folder)) return rc;
    path = JoinPath(folder, m_CmdLine.m_LocalScanFileName + GetScanFileExtension(kind));
    return 0;
}

int32_t CScanMachine::FindLocalRefillScanFile(std::string& path) const {
    // The supervisor's folder is preferred; otherwise FindLocalSavePath is asked, which may create
    // a folder, and home is used when it fails or finds nothing; path is set even on the -1
    // result.
    std::string folder = m_RunStateScanDir;
    int32_t rc = 0;
    if (folder.empty()) rc = FindLocalSavePath(folder);
    std::string name = m_CmdLine.m_LocalScanFileName + ".xsf";
    if (rc != 0 || folder.empty()) folder = HomeDirectory();
    path = JoinPath(folder, name);
    if (folder.empty()) {
        LogDebug("CScanMachine::FindLocalRefillScanFile() failed to find the path and fila name of the local scan file.");
        return -1;
    }
    LogDebug("CScanMachine::FindLocalRefillScanFile() successfully found the path and fila name of the local scan "
             "file: %s.", path.c_str());
    return 0;
}

int32_t CScanMachine::FindOffsiteRefillScanFile(std::string& path) const {
    // The folder comes from the command line, then the configuration's refill path, then the
    // offsite folder; the name is that of a kind 0 scan file.
    std::string folder = !m_CmdLine.m_RefillPath.empty() ? m_CmdLine.m_RefillPath : m_Config.m_RefillPath;
    if (folder.empty()) folder = OffsiteFolder();
    std::string name;
    GetScanFileName(name, 0);
    if (name.empty()) {
        LogDebug("CScanMachine::FindOffsiteRefillScanFile() failed to find the path and fila name of the offsite "
                 "scan file.");
        return -1;
    }
    path = JoinPath(folder, name);
    return 0;
}

int32_t CScanMachine::GetLogFilePaths(std::string* local, std::string* offsite) const {
    // Either pointer may be null; the offsite path is cleared and filled only when offsite saving
    // is configured, and -1 means one of the lookups failed while the other may still be filled.
    int32_t rc = 0;
    if (local) {
        std::string path;
        // e.g. C:\scans\pc7.xsf becomes C:\scans\pc7.log.
        if (GetLocalScanFilePath(path, 0) == 0) *local = ReplaceExtension(path, ".xsf", ".log");
        else rc = -1;
    }
    if (offsite) {
        offsite->clear();
        if (m_Config.HasFlag(kCfgFlagSaveOffsite)) {
            std::string path;
            if (GetOffsiteScanFilePath(path, 0) == 0) *offsite = ReplaceExtension(path, ".xsf", ".log");
            else rc = -1;
        }
    }
    return rc;
}

std::string CScanMachine::FindLocalDriveSaveFolder() const {
    // Walks the volume media values and, for each local hard disk mounted at a drive letter, tries
    // the plimtool folder on that drive; the first usable one wins.
    CHwItemEnumerator media(*m_HwRoot, kIdMountPointVolumeMedia, nullptr);
    for (bool more = media.First(); more; more = media.Next()) {
        CParameters value;
        std::unique_ptr<CHwIndex> index = media.GetCurrentIndex(value);
        if (!index || value.GetEnum() != kMediaLocalHardDisk) continue;
        std::string mountedTo = m_HwRoot->GetValueText(kIdMountPointMountedTo, index.get());
        // A mount point must be longer than two characters with a colon second: "D:\" passes and
        // gives D:\plimtool, while a bare "D:" is passed over.
        if (mountedTo.size() <= 2 || mountedTo[1] != ':') continue;
        std::string folder = std::string(1, mountedTo[0]) + ":\\plimtool";
        if (IsGoodDirectory(folder)) return folder;
    }
    return std::string();
}

bool IsGoodDirectory(const std::string& path) {
    // Empty paths and paths through a link are refused; a missing folder is created when possible,
    // but only the probe file decides the result.
    if (path.empty()) return false;
    if (PassesThroughLink(path)) return false;
    if (!PathExists(path)) {
        if (CreateFolders(path)) LogDebug("IsGoodDirectory() successfully created directory: %s.", path.c_str());
        else LogDebug("IsGoodDirectory() failed to create directory: %s.", path.c_str());
    }
    // By the system's own call in the long-path form: the previous run's
    // folder may be longer than the temporary-name call takes.
    const std::string name = OSProbeNewFile(path, "scd");
    if (name.empty()) {
        LogDebug("IsGoodDirectory() failed to create temp test file.");
        return false;
    }
    LogDebug("IsGoodDirectory() successfully created temp test file: %s.", name.c_str());
    return true;
}
