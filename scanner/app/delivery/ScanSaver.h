// The run's last stage: writes the scan file locally, keeps the previous one
// as the reference for a delta file, and delivers the result offsite by copy
// or upload, with retries and a last fallback into the temporary folder.
#pragma once
#include <cstdint>
#include <functional>
#include <string>

class CQSEScanCmdLine;
class CScanConfiguration;
class CScanMachine;

class CScanSaver {
public:
    enum EMode : int32_t { kModeLocal = 0, kModeOffsite = 2 };
    enum EState : int32_t { kStateNotSaved = 0, kStateSaved = 1, kStateRetry = 2 };

    // What the saver needs from the running program. The defaults reach the
    // application object; tests replace them.
    struct Hooks {
        // Hidden, system and read-only attributes on (true) or off.
        std::function<void(const std::string& path, bool set)> m_SetHiddenAttributes;
        // A new empty temporary file with the prefix; empty on failure.
        std::function<std::string(const char* prefix, bool useTempOption)> m_CreateTempFile;
        std::function<void(const std::string& path)> m_RegisterTempFile;
        std::function<void(const std::string& path, bool deleteFile)> m_UnregisterTempFile;
        std::function<void(int32_t seconds)> m_Sleep;
        std::function<void(int32_t stage)> m_SetStage;
        // An interrupt arrived: no further save is started.
        std::function<bool()> m_IsInterrupted;
    };
    static Hooks DefaultHooks();

    CScanSaver(CScanMachine& machine, CScanConfiguration& config, const CQSEScanCmdLine& cmdLine,
               const std::string& softwareTempPath, Hooks hooks = DefaultHooks());
    ~CScanSaver();
    CScanSaver(const CScanSaver&) = delete;
    CScanSaver& operator=(const CScanSaver&) = delete;

    // 0 when the last wanted save reached its destination; -1 otherwise,
    // also when nothing is wanted, only the fallback folder got the file or
    // an interrupt ended the save.
    int32_t SaveScanFiles();

    // The local file written (the delta file when one was made) and the
    // folder it was saved in.
    const std::string& GetResultPath() const { return m_ResultPath; }
    const std::string& GetLocalSaveFolder() const { return m_LocalSaveFolder; }

    // Retries and the fallback are counted once per process; a new run in
    // the same process (tests) starts afresh.
    static void ResetRunCounters();

private:
    void SaveResult(int32_t mode, std::string& overridePath);
    int32_t SaveLocal();
    int32_t SaveOffsite(std::string& overridePath);
    int32_t WriteScanFile(const std::string& path);
    int32_t WriteScanFileInPlaceOf(const std::string& target);
    bool ReplaceTarget(const std::string& partial, const std::string& target, uint32_t& error);
    void RenameOldScan();
    void RestoreOldScan();
    void DeleteOldScan();
    bool MakeDelta();
    bool PrepareRetry(std::string& overridePath);
    bool PrepareFallback(std::string& overridePath);
    void TakeLocalSaveFolder();
    bool Interrupted() const;

    CScanMachine& m_Machine;
    CScanConfiguration& m_Config;
    const CQSEScanCmdLine& m_CmdLine;
    std::string m_SoftwareTempPath;
    Hooks m_Hooks;

    std::string m_TargetPath;
    std::string m_LocalSaveFolder;
    int32_t m_State = kStateRetry;
    bool m_LocalWanted = false;
    bool m_OffsiteWanted = false;
    uint32_t m_OldScanCrc = 0;
    uint32_t m_OldScanSize = 0;
    std::string m_OldScanPath;
    std::string m_ResultPath;
    std::string m_DeltaPath;
    bool m_TempCopy = false;
    std::string m_TempCopyPath;
    // The last offsite attempt went to the fallback folder, not the
    // configured destination.
    bool m_SavedToFallback = false;
};
