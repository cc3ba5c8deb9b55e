// The application object: start-up, the run's stages in order, and the exit
// clean-up. Every subsystem reaches it as a singleton (GetScannerApp).
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include <wx/app.h>
#include <wx/stopwatch.h>

#include "app/config/OverrideRules.h"
#include "app/config/ParamTail.h"
#include "app/config/ScanCmdLine.h"
#include "app/config/ScanConfiguration.h"
#include "app/run/InstanceLock.h"
#include "app/run/MessageCatalogue.h"
#include "app/run/PrePostScript.h"
#include "app/scanfile/ScanMachine.h"
#include "app/softwarescan/QSESoftwareScanStatus.h"
#include "detect/software/PackageInfo.h"

class CScannerApp : public wxAppConsole {
public:
    CScannerApp();
    ~CScannerApp() override;

    bool OnInit() override;
    int OnRun() override;
    int OnExit() override;

    // Called on the system's thread for a console control event.
    void OnInterrupt(int32_t code);

    void AddFileNameToDeleteList(const std::string& path, int32_t descriptor);
    void SetTempFileHandle(const std::string& path, int32_t descriptor);
    void RemoveFileNameFromDeleteList(const std::string& path, bool deleteFile);
    bool IsInDeleteList(const std::string& path) const;
    // A new empty file "<prefix>XXXX.tmp" in the system temporary folder, or
    // in the "-t:" folder when useTempOption is set; empty on failure.
    std::string CreateTempFile(const char* prefix, bool useTempOption) const;
    // The system temporary folder (TMP, TEMP), or the Windows one when that
    // cannot take temporary files (one warning per run says why).
    std::string GetSystemTempFolder() const;

    int32_t GetElapsedSeconds() const;
    std::string GetMessageText(const char* id) const { return m_Catalogue.GetMessageText(id); }
    int32_t GetExitCode() const { return m_ExitCode; }
    bool IsInterrupted() const { return m_Interrupted.load(); }
    // Resolves and checks the "-paths:" items where the walk reaches them,
    // right before it: 0, or -1 when none is a folder there.
    int32_t CheckScanPathsForTheWalk();

    // Members other subsystems read directly.
    // Filled by installed-application detection, read by the scope and the walk.
    CPackageInfo m_PackageInfo;
    std::unique_ptr<CQSEScanCmdLine> m_CmdLine;
    std::unique_ptr<CScanMachine> m_ScanMachine;
    std::unique_ptr<COverrideRules> m_OverrideRules;
    wxStopWatch m_RunClock;
    std::string m_SoftwareDataTempPath;
    // The software scan's driver; its directory list feeds the scan file.
    std::unique_ptr<CQSESoftwareScanStatus> m_SoftwareScan;
    std::string m_DataFileName;
    std::string m_ConfigFileName;
    std::unique_ptr<CParamTail> m_ParamTail;
    std::unique_ptr<CScanConfiguration> m_Config;
    // Name and value pairs from the post-scan script's output.
    CPrePostScript::CustomData m_ScriptCustomData;

private:
    struct TempFileEntry {
        int32_t descriptor = -1;
    };

    void PrintBanner();
    int32_t InitialiseDataFileNames();
    int32_t InitialiseParamTail();
    int32_t RunInitialisation();
    int32_t CheckPlatform();
    int32_t ProbeTempFile();
    int32_t ReadConfiguration();
    int32_t DoInitHwDefinitions();
    void CreateRunLogFile();
    int32_t TakeInstanceLock();
    int32_t RunRandomDelay();
    // false when an interrupt cut the sleep short.
    bool SleepUnlessInterrupted(int32_t seconds);
    void RunHardwareDetection();
    void LogComputerName();
    int32_t AddScanInfo();
    int32_t CollectAssets();
    int32_t DoScanSoftware();
    int32_t DoRunPrePostScripts(bool preScan);
    int32_t DoStoreSpecificFiles();
    int32_t AddScanStatistics();
    int32_t SaveScan();
    void LogEndOfRun(bool allSavesSucceeded);
    // False once an interrupt asks the main thread to stop.
    bool ShouldContinue() const { return m_ExitCode == 0 && !m_Interrupted.load(); }
    void DeleteRemainingTempFiles(bool warn);

    CMessageCatalogue m_Catalogue;
    std::unique_ptr<CInstanceLock> m_InstanceLock;
    std::unordered_map<std::string, TempFileEntry> m_DeleteList;
    mutable std::mutex m_DeleteListMutex;
    mutable std::once_flag m_SystemTempOnce;
    mutable std::string m_SystemTempFolder;
    int32_t m_ExitCode = 0;

    // Interrupt hand-off: the handler thread flags, the main thread finishes
    // the run and the exit clean-up, then releases the handler.
    std::atomic<bool> m_Interrupted{false};
    std::mutex m_ExitMutex;
    std::condition_variable m_ExitDone;
    bool m_ExitStarted = false;
    bool m_ExitFinished = false;
};

wxDECLARE_APP(CScannerApp);

// The stored-files step's pieces, apart from the application object so that
// they can run without it. CopyInputStream: 0 when the source was read to its
// end, else -1.
class CQSEStream;
class CTempStorage;
class wxInputStream;
int32_t CopyInputStream(CQSEStream& destination, wxInputStream& source);
void StoreSoftwareUsageData(CScanMachine& machine);
// The configured files named by full path ("Specific Directory" rules).
void StoreSpecificFiles(CTempStorage& storage, const CScanConfiguration& config, bool restricted);

// The application object, or null outside a run (tests).
CScannerApp* GetScannerApp();
