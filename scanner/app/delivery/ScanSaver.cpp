/*
 * Saves the finished scan: the local file is written first (a registered temporary copy stands in
 * when only an upload is wanted), a delta against the previous local scan may follow, and the
 * result is then delivered offsite by copying the local file or by writing straight to a file
 * destination. Each step sets m_State to saved, retry or not saved, and the offsite loop repeats
 * SaveResult while it stays at retry. PrepareRetry either sleeps before another attempt or points
 * overridePath at the temporary folder. Every write goes to a partial file and is checked against
 * its gzip trailer before it replaces the target. The retry counter and the fallback flag are
 * process-wide and only ResetRunCounters clears them.
 */
#include "app/delivery/ScanSaver.h"

#include "app/run/UserSwitcher.h"

#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <wx/filefn.h>
#include <wx/log.h>

#include "app/config/ScanCmdLine.h"
#include "app/config/ScanConfiguration.h"
#include "app/delivery/DeltaScanWriter.h"
#include "app/delivery/FileTransfer.h"
#include "app/run/AppPlatform.h"
#include "app/run/RunStateChannel.h"
#include "app/run/ScannerApp.h"
#include "app/scanfile/ScanMachine.h"
#include "app/scanfile/ScannerXmlSaver.h"
#include "core/OSUtils.h"
#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "core/TextHelpers.h"

namespace {

// SaveResult stores this value in the configuration as the creation method before every save.
constexpr uint8_t kCreationMethodWindowsScanner = 4;
// A run shorter than this never falls back to the temporary folder.
constexpr uint32_t kFallbackMinimumRunSeconds = 300;
// The previous local scan is moved to this name in the same folder, keeping the target's
// extension, while the new one is written; e.g. dir/pc.gz is moved to dir/oldscan$.gz.
const char kOldScanName[] = "oldscan$";
// The partial name is built from the process id and this suffix; e.g. process 1234 hands
// ".1234.part" to PartialPathOf.
const char kPartialSuffix[] = ".part";

// Process-wide: a later saver in the same run does not get fresh retries.
int32_t g_RetryCounter = 1;
// Set on the first fallback attempt, whether it succeeds or not, so the temporary folder is tried
// at most once per process.
bool g_FallbackUsed = false;

// Index where the file name starts: one past the last separator, or 0 when the path has none.
size_t FileNameOffset(const std::string& path) {
    const size_t slash = FindLastPathSeparator(path);
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string FileNamePart(const std::string& path) { return path.substr(FileNameOffset(path)); }

// The extension with its dot, or an empty string when ExtensionDot finds none.
std::string ExtensionPart(const std::string& path) {
    const size_t dot = ExtensionDot(path);
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

// Replaces the extension, or appends one when there is none; e.g. dir/pc.gz with ".dsf" gives
// dir/pc.dsf, and dir/pc gives dir/pc.dsf too.
std::string WithExtension(const std::string& path, const std::string& extension) {
    const std::string old = ExtensionPart(path);
    return path.substr(0, path.size() - old.size()) + extension;
}

// The writer completes the gzip data as it closes the file and cannot report
// a failure then (a full disk, a lost share): read the file back and check
// that it holds exactly what its trailer describes.
bool IsCompleteGzipFile(const std::string& path) {
    uint32_t trailerCrc = 0, trailerSize = 0;
    // A file whose trailer CRC and size cannot be read counts as incomplete.
    if (!ReadGzipScanId(path, trailerCrc, trailerSize)) return false;
#ifdef _WIN32
    // On Windows the file is opened by its wide-character path, so names outside the active code
    // page still open.
    gzFile file = gzopen_w(OSFileApiPath(path).c_str(), "rb");
#else
    gzFile file = gzopen(path.c_str(), "rb");
#endif
    if (file == nullptr) return false;
    // gzdirect is nonzero for data that is not gzip and would be passed through raw; such a file
    // is rejected before any read.
    bool ok = gzdirect(file) == 0;
    std::vector<unsigned char> buffer(65536);
    uLong crc = crc32(0L, Z_NULL, 0);
    // The gzip trailer holds the length modulo 2^32, so this 32-bit sum wraps the same way for
    // files over 4 GiB.
    uint32_t size = 0;
    int got = 0;
    while (ok && (got = gzread(file, buffer.data(), static_cast<unsigned>(buffer.size()))) > 0) {
        crc = crc32(crc, buffer.data(), static_cast<uInt>(got));
        size += static_cast<uint32_t>(got);
    }
    // A negative gzread result is a read or decompression error, such as a truncated stream; zero
    // only marks the end of the data.
    if (got < 0) ok = false;
    if (gzclose(file) != Z_OK) ok = false;
    // Complete only when all data decompressed without error and both the running CRC-32 and the
    // byte count equal the trailer's.
    return ok && static_cast<uint32_t>(crc) == trailerCrc && size == trailerSize;
}


}  // namespace

// Each default copes with a missing application object: no temp file is made, nothing is
// registered, unregistering still deletes the file directly, and no interrupt is seen.
CScanSaver::Hooks CScanSaver::DefaultHooks() {
    Hooks hooks;
    hooks.m_SetHiddenAttributes = [](const std::string& path, bool set) { OSSetHiddenAttributes(path, set); };
    hooks.m_CreateTempFile = [](const char* prefix, bool useTempOption) {
        CScannerApp* app = GetScannerApp();
        return app != nullptr ? app->CreateTempFile(prefix, useTempOption) : std::string();
    };
    hooks.m_RegisterTempFile = [](const std::string& path) {
        if (CScannerApp* app = GetScannerApp()) app->AddFileNameToDeleteList(path, -1);
    };
    hooks.m_UnregisterTempFile = [](const std::string& path, bool deleteFile) {
        if (CScannerApp* app = GetScannerApp()) app->RemoveFileNameFromDeleteList(path, deleteFile);
        else if (deleteFile) OSRemoveFile(path);
    };
    hooks.m_Sleep = [](int32_t seconds) { std::this_thread::sleep_for(std::chrono::seconds(seconds)); };
    hooks.m_SetStage = [](int32_t stage) { CRunStateChannel::GetInstance().SetStage(stage); };
    hooks.m_IsInterrupted = [] {
        CScannerApp* app = GetScannerApp();
        return app != nullptr && app->IsInterrupted();
    };
    return hooks;
}

// Clears the retry counter, the fallback flag and the delivery budget, so the next run starts with
// its full retries and one fallback.
void CScanSaver::ResetRunCounters() {
    g_RetryCounter = 1;
    g_FallbackUsed = false;
    CDeliveryBudget::Reset();
}

CScanSaver::CScanSaver(CScanMachine& machine, CScanConfiguration& config, const CQSEScanCmdLine& cmdLine,
                       const std::string& softwareTempPath, Hooks hooks)
    : m_Machine(machine),
      m_Config(config),
      m_CmdLine(cmdLine),
      m_SoftwareTempPath(softwareTempPath),
      m_Hooks(std::move(hooks)) {}

// The delta file is removed unless the run is an appliance run, and the temporary upload copy is
// unregistered and deleted; the regular local scan file is kept.
CScanSaver::~CScanSaver() {
    if (!m_DeltaPath.empty() && !m_CmdLine.m_Appliance) OSRemoveFile(m_DeltaPath);
    if (!m_TempCopyPath.empty()) m_Hooks.m_UnregisterTempFile(m_TempCopyPath, true);
}

int32_t CScanSaver::SaveScanFiles() {
    m_Config.RemoveTemporaryStoreCriteria();
    const bool deltaWanted = m_Config.HasFlag(kCfgFlagEnableDeltaScanFiles);
    // A delta needs a fresh local file to compare with the previous one, so enabling delta files
    // forces the local save.
    m_LocalWanted = m_Config.HasFlag(kCfgFlagSaveLocal) || deltaWanted;
    m_OffsiteWanted = m_Config.HasFlag(kCfgFlagSaveOffsite);
    if (!m_LocalWanted && !m_OffsiteWanted) return -1;

    if (!m_LocalWanted) {
        // An upload needs a file to send: write a temporary local copy first.
        std::string destination;
        // Only a URL destination needs the temporary copy; a file destination is written directly
        // by SaveOffsite.
        if (m_Machine.GetOffsiteScanFilePath(destination, 0) == 0 && IsUrl(destination)) {
            m_TempCopy = true;
            m_LocalWanted = true;
        }
    }

    std::string overridePath;
    if (m_LocalWanted) {
        m_Hooks.m_SetStage(kStageSaveLocal);
        // The writers move the state from retry to saved; a state still at retry after the call
        // means the save failed.
        m_State = kStateRetry;
        SaveResult(kModeLocal, overridePath);
        m_Config.m_LocalSaved = m_State == kStateSaved;
    }

    if (deltaWanted) {
        // A delta needs a saved new scan and a previous scan that RenameOldScan identified by a
        // non-zero CRC and moved aside.
        if (m_Config.m_LocalSaved && m_OldScanCrc != 0 && !m_OldScanPath.empty() && MakeDelta())
            m_Config.m_DeltaSaved = true;
        // The previous scan is discarded once the delta step is over, whether or not a delta was
        // written.
        if (!m_OldScanPath.empty()) DeleteOldScan();
    }

    if (m_OffsiteWanted && Interrupted()) {
        m_State = kStateNotSaved;
    } else if (m_OffsiteWanted) {
        m_Hooks.m_SetStage(kStageSaveOffsite);
        overridePath.clear();
        m_State = kStateRetry;
        // One attempt per pass; a failed attempt either waits for another, is redirected through
        // overridePath to the fallback folder, or sets not saved, which ends the loop.
        do SaveResult(kModeOffsite, overridePath);
        while (m_State == kStateRetry && !Interrupted());
        // An interrupt can end the loop with the state still at retry; that counts as not saved.
        if (m_State == kStateRetry) m_State = kStateNotSaved;
        // A file left in the fallback folder has not reached the collection
        // point: the run must not report it as delivered.
        m_Config.m_OffsiteSaved = m_State == kStateSaved && !m_SavedToFallback;
        if (m_State == kStateSaved && m_SavedToFallback) LogMsgError("msg_scn_err_offsitefsfnotsaved");
    }

    LogConsoleOnly(" ");
    // The state is that of the last save attempted: the offsite one when wanted, else the local
    // one.
    if (m_State != kStateSaved) return -1;
    return m_OffsiteWanted && m_SavedToFallback ? -1 : 0;
}

void CScanSaver::SaveResult(int32_t mode, std::string& overridePath) {
    m_Config.m_CreationMethod = kCreationMethodWindowsScanner;
    if (mode == kModeLocal) {
        // The local save folder is the service's, not the user's.
        int32_t result;
        {
            CSystemRightsScope system;
            result = SaveLocal();
        }
        // The local save gets a single attempt: a state left at retry becomes not saved, logged
        // with the writer's code or -1 when that code is 0, unless no target was found or an
        // interrupt stopped it.
        if (m_State == kStateRetry) {
            m_State = kStateNotSaved;
            if (!m_TargetPath.empty() && !Interrupted())
                LogMsgError("msg_scn_err_savingfsfto_si", m_TargetPath.c_str(),
                            result != 0 ? result : -1);
        }
        return;
    }
    const int32_t result = SaveOffsite(overridePath);
    // Only a failed, uninterrupted attempt goes on to be logged and retried; a saved or not-saved
    // state returns at once.
    if (m_State != kStateRetry || Interrupted()) return;
    LogMsgError("msg_scn_err_savingfsfto_si", m_TargetPath.c_str(), result);
    // A refused retry sets not saved, which ends the offsite loop in SaveScanFiles.
    if (!PrepareRetry(overridePath)) {
        LogMsgError("msg_scn_err_offsitefsfnotsaved");
        m_State = kStateNotSaved;
    }
}

int32_t CScanSaver::SaveLocal() {
    // Used only as the caller's name in debug lines.
    const char* method = "CScanSaver::SaveResult";
    LogMsg("msg_scn_fsf_savinglocal");
    std::string target;
    // SaveScanFiles sets m_DeltaSaved only after the local pass, so here it selects 1 only when
    // the configuration already held it.
    int32_t rc = m_Machine.GetLocalScanFilePath(target, m_Config.m_DeltaSaved ? 1 : 0);
    // A success code with an empty path counts as a failure.
    if (rc == 0 && target.empty()) rc = -1;
    if (rc == 0 && m_TempCopy) {
        // For an upload-only save the configured local path is replaced by a new temp file,
        // registered for deletion and kept in m_TempCopyPath so the destructor unregisters and
        // deletes it.
        target = m_Hooks.m_CreateTempFile("scs", true);
        if (target.empty()) {
            LogDebug("%s: failed to create temp file", method);
            rc = -1;
        } else {
            LogDebug("%s: successfully created temp file: %s", method, target.c_str());
            m_Hooks.m_RegisterTempFile(target);
            m_TempCopyPath = target;
        }
    }
    if (rc != 0) {
        LogMsgError("msg_scn_err_initlocalfsf");
        return rc;
    }
    m_TargetPath = target;
    // m_ResultPath is the file that SaveOffsite copies and MakeDelta compares against.
    m_ResultPath = target;
    // Clears the existing file's attributes so it can be moved aside or replaced.
    m_Hooks.m_SetHiddenAttributes(target, false);
    LogMsg("msg_scn_fsf_savinglocalto_s", target.c_str());
    if (m_Config.HasFlag(kCfgFlagEnableDeltaScanFiles)) RenameOldScan();

    // The temporary copy is ours alone; the real local file is replaced only
    // once its successor is complete.
    rc = m_TempCopy ? WriteScanFile(target) : WriteScanFileInPlaceOf(target);
    // On failure the previous scan goes back to the target name, provided no file stands there.
    if (m_State != kStateSaved) RestoreOldScan();
    TakeLocalSaveFolder();
    // The file is hidden again unless a visible file was asked for; the temporary copy is left as
    // it is.
    if (!m_CmdLine.m_Visible && !m_TempCopy && OSFileExists(target)) m_Hooks.m_SetHiddenAttributes(target, true);
    return rc;
}

int32_t CScanSaver::SaveOffsite(std::string& overridePath) {
    LogMsg("msg_scn_fsf_savingoffsite");
    // Reset on each attempt, so only a save through a non-empty override counts as a fallback
    // save.
    m_SavedToFallback = false;
    m_TargetPath.clear();
    // A non-empty override is the fallback path from PrepareFallback and skips the configured
    // lookup.
    std::string target = overridePath;
    int32_t rc = 0;
    if (target.empty()) {
        rc = m_Machine.GetOffsiteScanFilePath(target, m_Config.m_DeltaSaved ? 1 : 0);
        if (rc == 0 && target.empty()) rc = -1;
        if (rc != 0) {
            LogMsgError("msg_scn_err_initoffsitefsf");
            // Adds detail when neither the command line nor the configuration gives an offsite
            // path.
            if (m_CmdLine.m_OffsitePath.empty() && m_Config.m_PCSavePath.empty())
                LogError("%s: no offsite save path is configured", "CScanSaver::SaveResult");
            return rc;
        }
    }
    m_TargetPath = target;
    LogMsg("msg_scn_fsf_savingoffsiteto_s", target.c_str());
    if (m_Config.m_LocalSaved) {
        LogMsg("msg_scn_fsf_copying_offsite");
        // With the local save done, the offsite step only transfers m_ResultPath, which is the
        // delta file when one was made, else the full scan.
        CFileTransfer transfer(m_ResultPath, target);
        transfer.SetCredentials(m_Config.GetPCSaveUserName(), m_Config.GetPCSavePassword());
        if (!m_CmdLine.m_CertificateFile.empty()) transfer.SetCaFile(m_CmdLine.m_CertificateFile);
        rc = transfer.Send();
        // A failed transfer leaves retry, so the caller's loop may try again.
        m_State = rc == 0 ? kStateSaved : kStateRetry;
    } else if (IsUrl(target)) {
        // Only a file that exists locally can be uploaded.
        rc = -1;
        m_State = kStateRetry;
    } else {
        // With no local file the scan is written straight to a file destination through the
        // partial-and-replace steps, which set m_State themselves.
        rc = WriteScanFileInPlaceOf(target);
        m_ResultPath = target;
        TakeLocalSaveFolder();
    }
    if (m_State == kStateSaved && !overridePath.empty()) m_SavedToFallback = true;
    return rc;
}

int32_t CScanSaver::WriteScanFile(const std::string& path) {
    int32_t rc = 0;
    {
        // The writer lives in its own block, so it is destroyed and the file closed before the
        // gzip check reads it back.
        CScannerXmlSaver writer(path, m_Machine, m_Config, m_SoftwareTempPath);
        // Lets a long write stop as soon as an interrupt arrives.
        writer.SetStopCheck([this] { return Interrupted(); });
        // A non-zero result left by construction skips VSave entirely.
        rc = writer.GetResult();
        if (rc == 0) {
            writer.VSave();
            rc = writer.GetResult();
        }
    }
    if (rc == 0 && !IsCompleteGzipFile(path)) {
        LogDebug("%s: %s was not completed", "CScanSaver::WriteScanFile", path.c_str());
        rc = -1;
    }
    // Any failure leaves retry rather than not saved; the caller decides whether another attempt
    // follows.
    m_State = rc == 0 ? kStateSaved : kStateRetry;
    return rc;
}

// Writes beside the target and replaces it when complete: the previous file
// stays until its successor exists, and a reader never sees half a file.
// The partial name is the run's own, so that runs saving to the same path
// side by side never write or delete each other's file; the last complete
// scan wins.
int32_t CScanSaver::WriteScanFileInPlaceOf(const std::string& target) {
    const char* method = "CScanSaver::WriteScanFile";
    // e.g. process 1234 passes the suffix ".1234.part" to PartialPathOf.
    const std::string partial = PartialPathOf(target, "." + std::to_string(AppGetProcessId()) + kPartialSuffix);
    int32_t rc = WriteScanFile(partial);
    if (rc != 0) {
        // A write stopped by an interrupt is not logged as an error.
        if (!Interrupted()) LogError("%s: cannot write %s", method, partial.c_str());
    } else if (uint32_t error = 0; !ReplaceTarget(partial, target, error)) {
        LogError("%s: cannot replace %s with the new scan file (error %u: %s)", method,
                 target.c_str(),
                 static_cast<unsigned>(error), wxSysErrorMsgStr(error).utf8_string().c_str());
        rc = -1;
        // WriteScanFile had already set saved; a failed replace sets it back to retry.
        m_State = kStateRetry;
    }
    // A failed write or replace removes the partial file; a successful replace has already
    // consumed it.
    if (rc != 0) OSRemoveFile(partial);
    return rc;
}

// Another run may have saved the target a moment ago and made it read-only:
// its attributes are cleared and the replacement tried again.
bool CScanSaver::ReplaceTarget(const std::string& partial, const std::string& target, uint32_t& error) {
    // Five attempts with waits of 20, 40, 60 and 80 ms between them, 200 ms in all; the error of
    // the last attempt is kept.
    constexpr int kAttempts = 5;
    for (int attempt = 1;; ++attempt) {
        if (ReplaceFileWith(partial, target)) return true;
        error = static_cast<uint32_t>(wxSysErrorCode());
        if (attempt == kAttempts) return false;
        // Hidden, system and read-only attributes are cleared on the target before the next
        // attempt.
        m_Hooks.m_SetHiddenAttributes(target, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(20 * attempt));
    }
}

// An unset hook means the run is never interrupted.
bool CScanSaver::Interrupted() const { return m_Hooks.m_IsInterrupted && m_Hooks.m_IsInterrupted(); }

void CScanSaver::RenameOldScan() {
    ReadGzipScanId(m_TargetPath, m_OldScanCrc, m_OldScanSize);
    // A zero CRC after reading means there is no usable previous scan, so nothing is moved.
    if (m_OldScanCrc == 0) return;
    const std::string renamed = DirectoryOf(m_TargetPath) + kOldScanName + ExtensionPart(m_TargetPath);
    // An older file at that name is removed first so the move can succeed.
    OSRemoveFile(renamed);
    // When the move fails m_OldScanPath stays empty, so no delta is made and RestoreOldScan has
    // nothing to put back.
    if (ReplaceFileWith(m_TargetPath, renamed)) {
        m_OldScanPath = renamed;
        LogDebug("%s renamed to %s", m_TargetPath.c_str(), renamed.c_str());
    } else {
        LogMsgWarning("msg_scn_fsf_rename_error_ss", m_TargetPath.c_str(),
                      renamed.c_str());
    }
}

// A failed save puts the previous scan back where it was.
void CScanSaver::RestoreOldScan() {
    // Nothing is restored when nothing was moved aside, or when a file already stands at the
    // target name.
    if (m_OldScanPath.empty() || OSFileExists(m_TargetPath)) return;
    if (ReplaceFileWith(m_OldScanPath, m_TargetPath)) {
        m_OldScanPath.clear();
        m_OldScanCrc = 0;
    }
}

void CScanSaver::DeleteOldScan() {
    // m_OldScanPath is cleared whether or not the file was still there.
    if (OSFileExists(m_OldScanPath)) DeleteFileAsAdmin(m_OldScanPath);
    m_OldScanPath.clear();
}

bool CScanSaver::MakeDelta() {
    // The command line may give the id of the scan held offsite; otherwise it is read from the
    // offsite refill file, which must be a file path, not a URL.
    uint32_t offsiteCrc = m_CmdLine.m_OldScanId;
    uint32_t offsiteSize = m_CmdLine.m_OldScanSize;
    if (offsiteCrc == 0) {
        std::string offsite;
        if (m_Machine.FindOffsiteRefillScanFile(offsite) == 0 && !IsUrl(offsite)) {
            LogMsg("msg_scn_fsf_checking_offsite_id_s", offsite.c_str());
            ReadGzipScanId(offsite, offsiteCrc, offsiteSize);
        }
    }
    if (offsiteCrc == 0) return false;
    // A delta helps only against the scan that the collection point holds.
    if (offsiteCrc != m_OldScanCrc || offsiteSize != m_OldScanSize) return false;

    LogMsg("msg_scn_fsf_creating_delta");
    // The delta is written beside the new scan under the same name with the extension ".dsf".
    const std::string deltaPath = WithExtension(m_ResultPath, ".dsf");
    bool written = false;
    std::string errorText;
    {
        CDeltaScanWriter writer(m_OldScanPath, m_ResultPath, deltaPath);
        written = writer.Write();
        errorText = writer.GetErrorText();
    }  // the writer closes the delta file: an open file cannot be deleted
    if (!written) {
        LogMsgError("msg_scn_fsf_err_creating_delta_s", errorText.c_str());
        // A failed delta is removed so no broken file stays beside the full scan.
        OSRemoveFile(deltaPath);
        return false;
    }
    // m_DeltaPath lets the destructor remove the delta; m_ResultPath makes the offsite copy send
    // the delta instead of the full scan.
    m_DeltaPath = deltaPath;
    m_ResultPath = deltaPath;
    return true;
}

bool CScanSaver::PrepareRetry(std::string& overridePath) {
    // A count of 0 allows no waits: the fallback is then tried only when the destination's folder
    // does not exist.
    const int32_t count = m_Config.m_ScanOffsiteSaveRetryCount;
    if (count != 0) {
        // An upload's retry needs time left in the delivery budget beyond its wait.
        const int32_t left = IsUrl(m_TargetPath) ? CDeliveryBudget::RemainingSeconds() : -1;
        // The counter is process-wide: with a count of 3, the first three failures wait and retry
        // and the fourth moves on to the fallback check.
        if (g_RetryCounter <= count && (left < 0 || left > m_Config.m_ScanOffsiteSaveRetryDelay)) {
            const int32_t delay = static_cast<int32_t>(m_Config.m_ScanOffsiteSaveRetryDelay);
            LogMsgError("msg_scn_fsf_wait_before_retying_ddd", delay, g_RetryCounter, count);
            m_Hooks.m_Sleep(delay);
            ++g_RetryCounter;
            return true;
        }
        // The fallback is only for a scan not saved locally, on a non-appliance run of at least
        // 300 seconds, and once per process.
        if (m_CmdLine.m_Appliance || m_Config.m_LocalSaved || m_Config.m_ElapsedSeconds < kFallbackMinimumRunSeconds ||
            g_FallbackUsed)
            return false;
        return PrepareFallback(overridePath);
    }
    // An existing destination folder means the failure was not a missing path, so no fallback is
    // made.
    if (g_FallbackUsed || OSFolderExists(DirectoryOf(m_TargetPath))) return false;
    return PrepareFallback(overridePath);
}

// The last resort for a scan that exists nowhere else: the system's
// temporary folder, under the destination's file name.
bool CScanSaver::PrepareFallback(std::string& overridePath) {
    // Marked as used before the checks, so even a refused fallback uses up the single chance.
    g_FallbackUsed = true;
    // These checks repeat those in PrepareRetry for the path taken when the retry count is 0.
    if (m_CmdLine.m_Appliance || m_Config.m_LocalSaved || m_Config.m_ElapsedSeconds < kFallbackMinimumRunSeconds)
        return false;
    // A probe temp file, removed at once, shows which folder the system uses for temporary files.
    const std::string probe = m_Hooks.m_CreateTempFile("ed", false);
    if (probe.empty()) return false;
    OSRemoveFile(probe);
    // The destination's own file name is placed in the probe's folder.
    const std::string path = DirectoryOf(probe) + FileNamePart(m_TargetPath);
    // A fallback path equal to the last one means the save there has already failed, so no further
    // attempt is made.
    if (path == overridePath) return false;
    overridePath = path;
    return true;
}

void CScanSaver::TakeLocalSaveFolder() {
    std::string folder;
    // The previous folder is kept when the machine cannot report one.
    if (m_Machine.FindLocalSavePath(folder) == 0) m_LocalSaveFolder = folder;
}
