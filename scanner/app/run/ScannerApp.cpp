#include "app/run/ScannerApp.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include <wx/config.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>
#ifdef __WXMSW__
#include <wx/msw/regconf.h>
#endif

#include "app/config/ConfigDocumentReader.h"
#include "app/delivery/FileTransfer.h"
#include "app/delivery/ScanSaver.h"
#include "app/run/AppPlatform.h"
#include "app/run/PrePostScript.h"
#include "app/run/RunSchedule.h"
#include "app/run/RunStateChannel.h"
#include "app/run/UserSwitcher.h"
#include "app/scanfile/ScanInfo.h"
#include "app/scanfile/TempStorage.h"
#include "core/CodePage.h"
#include "core/Credentials.h"
#include "core/DataFile.h"
#include "core/FileCompressOutputStream.h"
#include "core/GZipFileInputStream.h"
#include "core/HwRoot.h"
#include "core/MessageText.h"
#include "core/OSUtils.h"
#include "core/OSVersionInfo.h"
#include "core/QSEFileStream.h"
#include "core/ScanLogger.h"
#include "core/ScanThrottle.h"
#include "core/TempFileList.h"
#include "core/TextHelpers.h"
#include "detect/cpu/Wow64Redirection.h"
#ifdef _WIN32
#include "detect/firmware/win/DriverPassWin.h"
#endif
#include "swscan/QSEDosFile.h"
#include "swscan/SignatureHash.h"
#include "swscan/SignatureHashSelfTest.h"

namespace {

// How long the console-event thread waits for the main thread to finish the
// exit clean-up before the system ends the process.
constexpr auto kInterruptGrace = std::chrono::seconds(20);

// Item of the appended data that holds the definitions file.
constexpr int32_t kDefinitionsItem = 5;

// Definitions the scanner fills itself (scan information, asset data, the
// scripts' custom data). The shipped file lists them last, so a file cut
// short anywhere loses them: without them the scan has no hardware part.
constexpr int32_t kOwnDefinitions[] = {0x1900, 0x106B, 0x1424, 0x1427, 0x16EC, 0x17D0,
                                       0x1901, 0x15FB, 0x182A, 0x182B, 0x182C};

bool HasScannersOwnDefinitions() {
    for (int32_t id : kOwnDefinitions) {
        if (g_HwDefinitions.FindDefinition(id) != nullptr) continue;
        LogError("%s: the hardware definitions are incomplete: definition 0x%X is missing",
                 "CScannerApp::DoInitHwDefinitions", static_cast<unsigned>(id));
        return false;
    }
    return true;
}

const char kVersionFormat[] = " v%u.%u%u.%03u Build %s";
const char kBuildText[] = "2444";
const char kDefaultProductName[] = "QV Varnex and Lineage Charting Inventory";

// Patchable product name: 56 bytes whose first byte is 0xAA while unset.
volatile unsigned char g_ProductNameField[56] = {0xAA};

std::string ProductName() {
    if (g_ProductNameField[0] == 0xAA) return kDefaultProductName;
    std::string name;
    for (size_t i = 0; i < sizeof g_ProductNameField && g_ProductNameField[i]; ++i)
        name += static_cast<char>(g_ProductNameField[i]);
    return name;
}

void InterruptTrampoline(int32_t code) {
    if (CScannerApp* app = GetScannerApp()) app->OnInterrupt(code);
}

std::string TrimBlanks(const std::string& s) {
    const char* ws = " \t\r\n";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// The rest of the first argument after the program name that starts with prefix.
std::string RawOptionValue(const std::vector<std::string>& args, const std::string& prefix) {
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i].compare(0, prefix.size(), prefix) == 0) return TrimBlanks(args[i].substr(prefix.size()));
    return {};
}

bool IsExistingFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_regular_file(OSFileSystemPath(path), ec);
}

enum class EPathState { kGone, kPresent, kUnknown };

// Only "not found" means gone: a path the system will not look at (access
// denied, a sharing violation) may still be there.
EPathState GetPathState(const std::string& path) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::symlink_status(OSFileSystemPath(path), ec);
    if (status.type() == std::filesystem::file_type::not_found) return EPathState::kGone;
    return ec ? EPathState::kUnknown : EPathState::kPresent;
}

bool HasRawOption(const std::vector<std::string>& args, const std::string& prefix) {
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i].compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

// A regular file (not a folder, device or pipe) that opens for reading.
bool IsReadableFile(const std::string& path) {
    return IsExistingFile(path) && CQSEFileStream(path, "rb").IsGood();
}

// The system's own call: a probe file may lie in a save folder longer than
// the C runtime takes.
bool RemoveFileIfPresent(const std::string& path) { return OSRemovePath(path); }

}  // namespace

CScannerApp* GetScannerApp() { return dynamic_cast<CScannerApp*>(wxApp::GetInstance()); }

namespace {

// The lower layers register their temporary files through these.
void AddTempFileToApp(const std::string& path) {
    if (CScannerApp* app = GetScannerApp()) app->AddFileNameToDeleteList(path, -1);
}

void RemoveTempFileFromApp(const std::string& path, bool deleteFile) {
    if (CScannerApp* app = GetScannerApp()) {
        app->RemoveFileNameFromDeleteList(path, deleteFile);
    } else if (deleteFile) {
        std::remove(path.c_str());
    }
}

}  // namespace

CScannerApp::CScannerApp() {
    m_DeleteList.reserve(100);
    g_pfnAddTempFile = AddTempFileToApp;
    g_pfnRemoveTempFile = RemoveTempFileFromApp;
}

CScannerApp::~CScannerApp() {
    g_pfnAddTempFile = nullptr;
    g_pfnRemoveTempFile = nullptr;
}

// ------------------------------------------------------------------ start-up

bool CScannerApp::OnInit() {
    OSInstallConsoleHandler(InterruptTrampoline);
    SetDefaultLocale();

    // The system's own wide arguments where it has them: the framework's come
    // through the code page and have lost what it cannot hold.
    std::vector<std::wstring> wide = AppGetWideArguments();
    if (wide.empty())
        for (int i = 0; i < argc; ++i) wide.push_back(argv[i].ToStdWstring());
    std::vector<std::string> args, unrepresentable;
    for (const std::wstring& w : wide) {
        std::string narrow;
        if (!OSWideToPath(w, narrow)) unrepresentable.push_back(narrow);
        args.push_back(narrow);
        // Before any line can name it, whatever the option makes of it.
        CCredentialSecrets::RememberFrom(narrow);
    }
    m_CmdLine = std::make_unique<CQSEScanCmdLine>(args);
    m_CmdLine->SetUnrepresentableArgs(unrepresentable);

#ifdef __WXMSW__
    wxConfigBase::Set(new wxRegConfig("Varnex", "Corvane Systems", "", "", wxCONFIG_USE_GLOBAL_FILE));
#endif
    CRunStateChannel& channel = CRunStateChannel::GetInstance();
    channel.SetAppliance(m_CmdLine->m_Appliance);

    CScanLogger* logger = StartLogging(!m_CmdLine->m_Appliance);
    logger->SetStatusSink([](const std::string& status) { CRunStateChannel::GetInstance().SetStatus(status); });

    m_Catalogue.Fill();
    m_Catalogue.InstallAsProvider();
    PrintBanner();
    m_ExitCode = InitialiseDataFileNames();
    if (m_ExitCode == 0) m_ExitCode = InitialiseParamTail();
    return true;
}

void CScannerApp::PrintBanner() {
    std::string product = ProductName() + Format(kVersionFormat, 9u, 3u, 2u, 0u, kBuildText);
    LogMessage("  --");
    LogMessage("  %s %s", product.c_str(), "win32-x86");
    LogMessage("  %s", m_Catalogue.GetMessageText("msg_scn_copyright").c_str());
    LogMessage("  --");
}

int32_t CScannerApp::InitialiseDataFileNames() {
    const char* method = "CScannerApp::InitialiseDataFileNames";
    const std::vector<std::string>& args = m_CmdLine->Args();
    std::string programPath;
    OSGetExePath(programPath);

    std::string dataFile = RawOptionValue(args, "-prmscan:");
    if (dataFile.empty()) dataFile = programPath;
    std::string configFile;
    if (HasRawOption(args, "-cfg:")) {
        // A named configuration that cannot be read is an error: scanning
        // with the embedded one instead would report another scan as success.
        configFile = RawOptionValue(args, "-cfg:");
        if (!CQSEScanCmdLine::MayLookUp(configFile) || !IsReadableFile(configFile)) {
            LogMsgError("msg_scn_err_cannot_read_config_s", configFile.c_str());
            return -1;
        }
    } else {
        configFile = programPath + ".cxz";
        if (!IsExistingFile(configFile)) configFile = dataFile;
    }

    if (configFile.empty()) {
        LogError("%s: fatal error: configuration file name connot be determined", method);
        return 4;
    }
    if (!CQSEScanCmdLine::MayLookUp(dataFile) || !IsExistingFile(dataFile)) {
        LogError("%s: fatal scanner error: data files missing", method);
        return 4;
    }
    m_DataFileName = dataFile;
    m_ConfigFileName = configFile;
    return 0;
}

int32_t CScannerApp::InitialiseParamTail() {
    CQSEFileStream stream(m_DataFileName, "rb");
    if (stream.IsGood()) {
        auto tail = std::make_unique<CParamTail>();
        if (tail->Read(stream)) m_ParamTail = std::move(tail);
    }
    if (!m_ParamTail) {
        LogError("%s: fatal error: cannot read data files from %s", "CScannerApp::InitialiseParamTail",
                 m_DataFileName.c_str());
        return 4;
    }
    return 0;
}

// ------------------------------------------------------------------- the run

int CScannerApp::OnRun() {
    CRunStateChannel& channel = CRunStateChannel::GetInstance();
    if (m_ExitCode == 0) m_ExitCode = RunInitialisation();

    channel.SetProcessId();
    channel.SetStage(kStageInitialization);

    if (ShouldContinue()) m_ExitCode = TakeInstanceLock();
    if (ShouldContinue()) m_ExitCode = StartUserContext();
    bool machineMade = false;
    if (ShouldContinue()) {
        m_ScanMachine = std::make_unique<CScanMachine>(*m_CmdLine, *m_Config);
        m_ScanMachine->m_pOverrideRules = m_OverrideRules.get();
        m_ScanMachine->m_pPackageInfo = &m_PackageInfo;
        machineMade = true;
        m_ExitCode = m_ScanMachine->CheckRunConditions();
    }
    if (machineMade) CreateRunLogFile();

    if (ShouldContinue()) {
        channel.SetStage(kStageRandomWait);
        m_ExitCode = RunRandomDelay();
    }
    if (ShouldContinue()) m_ExitCode = DoRunPrePostScripts(true);
    if (ShouldContinue()) RunHardwareDetection();
    LogComputerName();
    if (ShouldContinue()) m_ExitCode = AddScanInfo();
    if (ShouldContinue()) m_ExitCode = CollectAssets();
    if (ShouldContinue() && m_Config->Collects(kCollectSoftware)) m_ExitCode = DoScanSoftware();
    if (ShouldContinue()) m_ExitCode = DoRunPrePostScripts(false);
    if (ShouldContinue()) m_ExitCode = DoStoreSpecificFiles();
    if (ShouldContinue()) m_ExitCode = AddScanStatistics();
    if (ShouldContinue()) m_ExitCode = SaveScan();

    if (m_Interrupted.load() && m_ExitCode == 0) m_ExitCode = 2;
    // The end lines come last in OnExit, after the log copy and the clean-up.
    channel.SetExitCode(m_ExitCode);
    return m_ExitCode;
}

int32_t CScannerApp::RunInitialisation() {
    int32_t rc = CheckPlatform();
    if (rc == 0) rc = static_cast<int32_t>(SignatureHashSelfTest());
    if (rc == 0) rc = ProbeTempFile();
    if (rc == 0) {
        LogMsg("msg_scn_action_readparameters");
        rc = ReadConfiguration();
        if (m_Config) m_Config->RememberDeliveryCredentials();
        if (m_Config)
            CScanThrottle::Init(static_cast<int32_t>(m_Config->m_ScanPriority),
                                m_Config->HasFlag(kCfgFlagFastWhenScreenSaver));
    }
    if (rc == 0) m_OverrideRules = std::make_unique<COverrideRules>(*m_Config);
    if (rc == 0) rc = DoInitHwDefinitions();
    if (rc == 0) {
        rc = m_CmdLine->Parse();
        // "-o:" may have brought a login, "-p:" and "-r:" paths with one.
        if (m_Config) m_Config->RememberDeliveryCredentials();
        CCredentialSecrets::RememberFrom(m_CmdLine->m_OffsitePath);
        CCredentialSecrets::RememberFrom(m_CmdLine->m_RefillPath);
        if (rc == 0) rc = m_CmdLine->m_ResultCode;
    }
    return rc;
}

int32_t CScannerApp::CheckScanPathsForTheWalk() {
    if (!m_CmdLine || !m_Config || !m_Config->m_AllowCmdLineOverride) return 0;
    // After the wait for a user, as that user, with the walk's view of the
    // system folders: a drive the user mapped, a share only the user may
    // open and the user's variables are there for it.
    void* redirection = WinDisableWow64FsRedirection();
    const int32_t rc = m_CmdLine->CheckScanPaths();
    WinRevertWow64FsRedirection(redirection);
    return rc;
}

int32_t CScannerApp::CheckPlatform() {
    if (GetOSVersionInfo()->m_MajorVersion > 4) return 0;
    LogMsgError("msg_scn_err_unsupported_platform");
    return 4;
}

int32_t CScannerApp::ProbeTempFile() {
    std::string name = CreateTempFile("sct", false);
    if (name.empty()) {
        LogMsgError("msg_scn_cannot_create_temp");
        return -1;
    }
    AddFileNameToDeleteList(name, -1);
    bool ok = false;
    if (FILE* f = fopen(name.c_str(), "w+b")) {
        SetTempFileHandle(name, fileno(f));
        ok = ferror(f) == 0;
        ok = fclose(f) == 0 && ok;
        SetTempFileHandle(name, -1);
    }
    RemoveFileNameFromDeleteList(name, true);
    return ok ? 0 : -1;
}

int32_t CScannerApp::ReadConfiguration() {
    int32_t rc = m_ConfigFileName == m_DataFileName ? ReadHeaderFromExe(m_DataFileName, m_Config)
                                                    : LoadConfigurationDocument(m_ConfigFileName, m_Config);
    if (m_Config) m_Config->BuildStoredFileMatchers();
    return rc;
}

int32_t CScannerApp::DoInitHwDefinitions() {
    const char* method = "CScannerApp::DoInitHwDefinitions";
    std::string name = CreateTempFile("scv", false);
    if (name.empty()) {
        LogError("%s: failed to create temp file.", method);
        return 4;
    }
    LogDebug("%s: successfully created temp file %s.", method, name.c_str());
    AddFileNameToDeleteList(name, -1);
    int32_t rc = CDataFile().ExtractFile(kDefinitionsItem, name, true);
    if (rc != 0) {
        LogError("%s: failed to read hardware definitions from %s", method, "vscandef.txt");
        return rc;  // the file stays registered and goes at exit
    }
    if (!CDataFile().ReadHwDefinitions(name) || !HasScannersOwnDefinitions()) {
        LogError("%s: failed to read hardware definitions from %s", method, "vscandef.txt");
        rc = 4;
    }
    RemoveFileNameFromDeleteList(name, true);
    return rc;
}

void CScannerApp::CreateRunLogFile() {
    std::string local;
    m_ScanMachine->GetLogFilePaths(&local, nullptr);
    // The log file belongs to the service, not to the impersonated user.
    CSystemRightsScope system;
    CreateLogFile(local);
}

int32_t CScannerApp::TakeInstanceLock() {
    if (!m_CmdLine->m_LockWanted) return 0;
    m_InstanceLock = std::make_unique<CInstanceLock>(m_CmdLine->m_LockName);
    if (m_InstanceLock->IsHeldByAnother()) return 6;
    // A name the system refuses must not switch the lock off unnoticed.
    if (const uint32_t error = m_InstanceLock->GetCreateError())
        LogWarning("%s: the single-instance lock \"%s\" cannot be created (error %u); running without it",
                   "CScannerApp::TakeInstanceLock", m_CmdLine->m_LockName.c_str(), static_cast<unsigned>(error));
    return 0;
}

int32_t CScannerApp::RunRandomDelay() {
    int32_t maxDelay = m_Config->m_MaxDelaySecs;
    int32_t delay = 0;
    if (maxDelay > 0) {
        std::mt19937 random(CRunSchedule::MakeSeed());
        delay = CRunSchedule::RandomDelay(maxDelay, [&random] { return static_cast<uint32_t>(random()); });
        LogMsg("msg_scn_sleep_maxrand_ldld", static_cast<long>(delay), static_cast<long>(maxDelay));
    }
    auto sleep = [this](int32_t seconds) { return SleepUnlessInterrupted(seconds); };
    CRunSchedule::SUserRuleHooks hooks;
    hooks.isUserLoggedOn = IsUserLoggedOn;
    hooks.sleep = sleep;
    hooks.publishWaitStage = [] { CRunStateChannel::GetInstance().SetStage(kStageWaitForUser); };
    hooks.waitForUser = [&sleep](int32_t delaySecs) { WaitForLoggedOnUser(delaySecs, sleep); };
    return CRunSchedule::ApplyUserRule(m_Config->m_ActionWithNoLoggedUser, delay, hooks);
}

bool CScannerApp::SleepUnlessInterrupted(int32_t seconds) {
    for (int32_t s = 0; s < seconds; ++s) {
        if (m_Interrupted.load()) return false;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return !m_Interrupted.load();
}

void CScannerApp::RunHardwareDetection() {
    constexpr int32_t kIdLocaleCodePage = 0x16C7;  // hwLocaleCodePage
    if (uint32_t codePage = GetActiveCodePage()) m_ScanMachine->GetHwRoot().AddInt(kIdLocaleCodePage, nullptr, codePage);
    CRunStateChannel::GetInstance().SetStage(kStageHardware);
    if (m_Config->Collects(kCollectHardware)) LogMsg("msg_scn_action_hwdetect");
    for (int32_t step = 0; step < 13 && !m_Interrupted.load(); ++step) m_ScanMachine->RunDetectionStep(step);
    m_ExitCode = 0;
}

void CScannerApp::LogComputerName() {
    SetLogPrefix("");
    if (!m_ScanMachine) return;
    std::string name = m_ScanMachine->GetComputerNameText();
    if (!name.empty()) LogMsg("msg_scn_computer_name_s", name.c_str());
}

int32_t CScannerApp::AddScanInfo() {
    int64_t nowMs = static_cast<int64_t>(time(nullptr)) * 1000;
    CScanInfo::Add(m_ScanMachine->GetHwRoot(), m_CmdLine->Args(), m_Config->m_Description, nowMs);
    return 0;
}

int32_t CScannerApp::CollectAssets() {
    CRunStateChannel::GetInstance().SetStage(kStageAssets);
    m_ScanMachine->ConstructAssets();
    if (m_CmdLine->m_Appliance && !m_ScanMachine->HasAssetTag()) {
        LogMsgError("msg_scn_err_assettag_empty");
        return 4;
    }
    return 0;
}

int32_t CScannerApp::DoScanSoftware() {
    const char* method = "CScannerApp::DoScanSoftware";
    CRunStateChannel::GetInstance().SetStage(kStageSoftware);
    SetLogPrefix("");
    if (const int32_t rc = CheckScanPathsForTheWalk()) return rc;

    m_SoftwareDataTempPath = CreateTempFile("scx", true);
    if (m_SoftwareDataTempPath.empty()) {
        LogMsgError("msg_scn_cannot_create_temp");
        LogError("%s: failed to create temp file in %s", method,
                 m_CmdLine->m_TempFolder.empty() ? "the system temporary folder" : m_CmdLine->m_TempFolder.c_str());
        return 4;
    }
    AddFileNameToDeleteList(m_SoftwareDataTempPath, -1);
    if (FILE* probe = fopen(m_SoftwareDataTempPath.c_str(), "wb")) {
        fclose(probe);
    } else {
        LogMsgError("msg_scn_cannot_create_temp");
        LogError("%s: failed to open temp file: %s", method, m_SoftwareDataTempPath.c_str());
        return 4;
    }

    m_SoftwareScan = std::make_unique<CQSESoftwareScanStatus>(*m_ScanMachine, *m_Config, m_OverrideRules.get(),
                                                             &m_PackageInfo);
    m_SoftwareScan->SetStoreRestricted(m_CmdLine->m_StoredFilesRestricted);
    m_ScanMachine->m_pOverrideRules = m_OverrideRules.get();
    m_ScanMachine->UpdateDirectoryScanList();
    m_ScanMachine->ReportScanVolumes();

    SetLogPrefix("  ");
    const bool quiet = GetLogLevel() == kScanLogOff;
    if (quiet) EnableLogOutput(false);
    auto out = std::make_unique<CFileCompressOutputStream>(m_SoftwareDataTempPath);
    if (!out->IsOk()) {
        out.reset();
        SetTempFileHandle(m_SoftwareDataTempPath, -1);
        if (quiet) EnableLogOutput(true);
        LogMsgError("msg_scn_cannot_create_temp");
        return 4;
    }
    SetTempFileHandle(m_SoftwareDataTempPath, out->GetFileDescriptor());
    m_SoftwareScan->SetOutputStream(out.get());

    const bool paced = m_Config->m_ScanPriority != 0;
    wxStopWatch pacing;
    void* redirection = WinDisableWow64FsRedirection();
    int32_t result = 0;
    while (result == 0 && !m_Interrupted.load()) {
        result = m_SoftwareScan->ScanFile();
        if (paced && pacing.Time() > 100) {
            wxMilliSleep(100);
            pacing.Start();
        }
    }
    WinRevertWow64FsRedirection(redirection);

    if (!out->IsOk()) {
        m_SoftwareScan->SetOutputStream(nullptr);
        out.reset();
        SetTempFileHandle(m_SoftwareDataTempPath, -1);
        if (quiet) EnableLogOutput(true);
        LogMsgError("msg_scn_err_savingfiledata");
        return 4;
    }
    if (m_Config->HasFlag(kCfgFlagNoEmptyDirectories)) m_SoftwareScan->FilterDirectoryList();
    m_SoftwareScan->SetOutputStream(nullptr);
    // Closing completes the container; a failure there loses the records.
    const bool closed = out->Close();
    out.reset();
    SetTempFileHandle(m_SoftwareDataTempPath, -1);
    if (quiet) EnableLogOutput(true);
    if (!closed) {
        LogMsgError("msg_scn_err_savingfiledata");
        return 4;
    }
    SetLogPrefix("   ");
    m_SoftwareScan->LogStatistics();
    SetLogPrefix("");
    if (result == CQSESoftwareScanStatus::kScanComplete) {
        LogMsg("msg_scn_info_scancomplete");
        result = 0;
    }
    return result;
}

int32_t CScannerApp::DoRunPrePostScripts(bool preScan) {
    CRunStateChannel::GetInstance().SetStage(preScan ? kStagePreScanScript : kStagePostScanScript);
    SetLogPrefix("");
    std::vector<std::string> lines;
    CPrePostScript::Run(m_CmdLine->m_ScriptsFolder, preScan, lines);
    if (!preScan) {
        m_ScriptCustomData = CPrePostScript::ParseCustomData(lines);
        CPrePostScript::AddCustomData(m_ScanMachine->GetHwRoot(), m_ScriptCustomData);
    }
    return 0;
}

int32_t CScannerApp::DoStoreSpecificFiles() {
    CRunStateChannel::GetInstance().SetStage(kStageStoredFiles);
    // The usage data belongs to the service, not to the logged-on user.
    {
        CSystemRightsScope system;
        StoreSoftwareUsageData(*m_ScanMachine);
    }
    // Configured paths name the real system folders, not the 32-bit view.
    void* redirection = WinDisableWow64FsRedirection();
    StoreSpecificFiles(m_ScanMachine->GetTempStorage(), *m_Config, m_CmdLine->m_StoredFilesRestricted);
    WinRevertWow64FsRedirection(redirection);
    return 0;
}

int32_t CopyInputStream(CQSEStream& destination, wxInputStream& source) {
    char piece[4096];
    while (destination.IsGood() && source.GetLastError() != wxSTREAM_READ_ERROR && source.CanRead()) {
        source.Read(piece, sizeof piece);
        // A stream that stops giving bytes without an error must not spin.
        if (source.LastRead() == 0) break;
        destination.Write(piece, source.LastRead());
    }
    const bool atEnd = source.GetLastError() != wxSTREAM_READ_ERROR && !source.CanRead();
    return atEnd && destination.IsGood() ? 0 : -1;
}

void StoreSoftwareUsageData(CScanMachine& machine) {
    if (!machine.IsSoftwareUsageEnabled()) return;
    const std::string name = machine.GetUsageDataFileName();
    if (name.empty()) return;
    // A broken file shows in the copy's result; the framework's own error
    // box would stop an unattended run.
    wxLogNull quiet;
    CGZipFileInputStream source(name);
    if (!source.IsOk()) return;
    machine.GetTempStorage().StoreWithWriter(kStoredSoftwareUsageData, "Software Utilization Data", std::string(),
                                             [&source](CQSEStream& store) { return CopyInputStream(store, source); });
}

void StoreSpecificFiles(CTempStorage& storage, const CScanConfiguration& config, bool restricted) {
    constexpr uint8_t kSpecificDirectory = 255 - 6;
    if (!config.HasFlag(kCfgFlagCollectStoredFiles) || restricted) return;
    const int64_t limit = config.m_StoredFileMaxSize;
    for (const std::string& rule : config.m_StoredFiles) {
        if (rule.empty() || static_cast<uint8_t>(rule[0]) != kSpecificDirectory) continue;
        const std::string path = rule.substr(1);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(OSFileSystemPath(path), ec)) continue;
        const uintmax_t length = std::filesystem::file_size(OSFileSystemPath(path), ec);
        if (ec) continue;
        CQSEDosFile file(std::string(), path, length, CffAttribFlags());
        if (file.Open() != 0) continue;
        if (limit != -1 && length > static_cast<uintmax_t>(limit)) {
            LogTrace("CScannerApp::DoStoreSpecificFiles(): size of file %s (%lld bytes) exceeds allowed maximum size "
                     "(%lld bytes); skipped.",
                     path.c_str(), static_cast<long long>(length), static_cast<long long>(limit));
            continue;
        }
        LogTrace("CScannerApp::DoStoreSpecificFiles() storing file %s", path.c_str());
        // Copied in pieces; a file that ends short of its length is not kept.
        storage.StoreFile(kStoredFile, path, std::string(), file);
    }
}

int32_t CScannerApp::AddScanStatistics() {
    const int64_t seconds = m_RunClock.Time() / 1000;
    m_Config->m_ElapsedSeconds = static_cast<uint32_t>(seconds);
    CScanInfo::AddStatistics(m_ScanMachine->GetHwRoot(), seconds);
    LogMsg("msg_scn_scanstats_s", Format("%ld", static_cast<long>(seconds)).c_str());
    return 0;
}

int32_t CScannerApp::SaveScan() {
    // Commands run while saving are not part of the scan.
    m_ScanMachine->StopStoringCommandOutput();
    LogMsg("msg_scn_action_saving");
    CScanSaver saver(*m_ScanMachine, *m_Config, *m_CmdLine, m_SoftwareDataTempPath);
    const int32_t rc = saver.SaveScanFiles();
    // An interrupted save is an interrupted run: the partial file is gone and
    // the exit clean-up removes the rest.
    if (m_Interrupted.load()) return 2;
    // The run state published at exit names the file really written.
    if (!saver.GetResultPath().empty()) {
        m_ScanMachine->m_LocalScanFilePath = saver.GetResultPath();
        m_ScanMachine->m_LocalScanFolder = saver.GetLocalSaveFolder();
    }
    return rc;
}

void CScannerApp::LogEndOfRun(bool allSavesSucceeded) {
    LogMsg("msg_scn_info_end");
    if (m_ExitCode == 0 && allSavesSucceeded)
        LogMsg("msg_scn_info_exit_d_success", m_ExitCode);
    else
        LogMsg("msg_scn_info_exit_d", m_ExitCode);
}

// ------------------------------------------------------------------ the exit

int CScannerApp::OnExit() {
    {
        // From here on the interrupt handler leaves the objects alone.
        std::lock_guard<std::mutex> lock(m_ExitMutex);
        m_ExitStarted = true;
    }
    CRunStateChannel& channel = CRunStateChannel::GetInstance();
    channel.SetStage(kStageExit);

    std::string localLog, offsiteLog;
    m_SoftwareScan.reset();
    if (m_ScanMachine) m_ScanMachine->GetLogFilePaths(&localLog, &offsiteLog);
    m_ScanMachine.reset();
#ifdef _WIN32
    {
        // What a pass left goes with the service's rights: the detector and
        // its host are gone, so the switch is made here.
        CSystemRightsScope system;
        UnloadHardwareDriver();
    }
#endif
    m_InstanceLock.reset();

    bool alwaysCreateLog = m_Config && m_Config->HasFlag(kCfgFlagAlwaysCreateLog);
    const bool allSavesSucceeded = m_Config && m_Config->AllSavesSucceeded();
    // The log goes where the scan went, with the same login.
    std::string saveUser, savePassword;
    if (m_Config) {
        saveUser = m_Config->GetPCSaveUserName();
        savePassword = m_Config->GetPCSavePassword();
    }
    m_Config.reset();
    m_ParamTail.reset();
    DeleteOSVersionInfo();
    CSignatureHash::FreeTable();
    m_OverrideRules.reset();

#ifdef __WXMSW__
    delete wxConfigBase::Set(nullptr);
    wxConfigBase::DontCreateOnDemand();
#endif
    if (!m_SoftwareDataTempPath.empty()) RemoveFileNameFromDeleteList(m_SoftwareDataTempPath, true);
    EndUserContext();
    DeleteScanThrottle();

    if ((alwaysCreateLog || LogHasErrors()) && !localLog.empty() && !offsiteLog.empty()) {
        LogDebug("Copying log file offsite: %s -> %s", localLog.c_str(),
                 offsiteLog.c_str());
        CFileTransfer transfer(localLog, offsiteLog);
        if (m_CmdLine) transfer.SetCaFile(m_CmdLine->m_CertificateFile);
        transfer.SetCredentials(saveUser, savePassword);
        transfer.SetFailuresAreWarnings(true);
        if (transfer.Send() == 0) LogDebug("Log file successfully has been copied offsite");
        else LogDebug("Log file copying failed");
    }

    DeleteRemainingTempFiles(true);
    // The exit line is the log's last: whoever watches the log sees the run
    // end when the process does (the copy offsite ends with the lines before).
    LogEndOfRun(allSavesSucceeded);

    channel.Stop();
    StopLogging();
    CRunStateChannel::DeleteInstance();
    m_CmdLine.reset();
    int rc = wxAppConsole::OnExit();

    {
        std::lock_guard<std::mutex> lock(m_ExitMutex);
        m_ExitFinished = true;
    }
    m_ExitDone.notify_all();
    return rc;
}

void CScannerApp::OnInterrupt(int32_t code) {
    {
        std::lock_guard<std::mutex> lock(m_ExitMutex);
        if (!m_ExitStarted && !m_Interrupted.load()) {
            CRunStateChannel& channel = CRunStateChannel::GetInstance();
            std::string text = m_Catalogue.GetMessageText("msg_scn_err_userinterrupted");
            std::string status = channel.GetStatusText();
            LogConsoleOnly(" ");
            LogError("%s (%s)", text.c_str(), status.c_str());
            channel.Stop();
            channel.SetExitCode(code);
            // The main thread notices at its next step and runs the exit
            // clean-up itself; running it here would free objects it uses.
            m_Interrupted.store(true);
        }
    }
    std::unique_lock<std::mutex> lock(m_ExitMutex);
    if (!m_ExitDone.wait_for(lock, kInterruptGrace, [this] { return m_ExitFinished; })) {
        lock.unlock();
        // The main thread is stuck in a step: at least leave no temp files.
        DeleteRemainingTempFiles(false);
    }
}

// ------------------------------------------------------ temporary files

std::string CScannerApp::CreateTempFile(const char* prefix, bool useTempOption) const {
    // The folder by a name the narrow file functions reach (the "-t:" one is
    // made so when the command line is read).
    const std::string folder = useTempOption && m_CmdLine && !m_CmdLine->m_TempFolder.empty()
                                   ? m_CmdLine->m_TempFolder
                                   : GetSystemTempFolder();
    if (folder.empty() || !CQSEScanCmdLine::MayLookUp(folder)) return std::string();
    wxString name = wxFileName::CreateTempFileName(wxString(OSPathToWide(folder)) + prefix);
    std::string path;
    // A name the code page cannot hold could not be opened again.
    if (!OSWideToPath(name.ToStdWstring(), path)) {
        wxRemoveFile(name);
        return std::string();
    }
    return path;
}

std::string CScannerApp::GetSystemTempFolder() const {
    // The process's own folder, also while the main thread acts for the
    // logged-on user: that user owns the user's own temporary folder and may
    // rename or replace anything in it, the driver and the stores the scan
    // file is built from included, and the deletion at exit runs with the
    // service's rights. Settled once per run, so that a fallback is reported once.
    std::call_once(m_SystemTempOnce, [this] {
        std::string warning;
        m_SystemTempFolder = OSGetTempFolder(&warning);
        if (!warning.empty()) LogWarning("%s: %s", "CScannerApp::CreateTempFile", warning.c_str());
    });
    return m_SystemTempFolder;
}

void CScannerApp::AddFileNameToDeleteList(const std::string& path, int32_t descriptor) {
    LogDebug("%s: path: %s, fd %d", "CScannerApp::AddFileNameToDeleteList", path.c_str(), descriptor);
    std::lock_guard<std::mutex> lock(m_DeleteListMutex);
    m_DeleteList[path].descriptor = descriptor;
}

void CScannerApp::SetTempFileHandle(const std::string& path, int32_t descriptor) {
    LogDebug("%s: path: %s, fd %d", "CScannerApp::SetTempFileHandle", path.c_str(), descriptor);
    std::lock_guard<std::mutex> lock(m_DeleteListMutex);
    auto it = m_DeleteList.find(path);
    if (it != m_DeleteList.end()) it->second.descriptor = descriptor;
}

void CScannerApp::RemoveFileNameFromDeleteList(const std::string& path, bool deleteFile) {
    LogDebug("%s: path: %s, delete? %s", "CScannerApp::RemoveFileNameFromDeleteList", path.c_str(),
             deleteFile ? "yes" : "no");
    std::lock_guard<std::mutex> lock(m_DeleteListMutex);
    auto it = m_DeleteList.find(path);
    if (it == m_DeleteList.end()) return;
    // One that will not go now stays for the exit sweep, which runs with the
    // service's own rights.
    if (deleteFile && !RemoveFileIfPresent(path) && GetPathState(path) != EPathState::kGone) return;
    m_DeleteList.erase(it);
}

bool CScannerApp::IsInDeleteList(const std::string& path) const {
    std::lock_guard<std::mutex> lock(m_DeleteListMutex);
    return m_DeleteList.count(path) != 0;
}

void CScannerApp::DeleteRemainingTempFiles(bool warn) {
    std::lock_guard<std::mutex> lock(m_DeleteListMutex);
    std::vector<std::string> left;
    for (const auto& [path, entry] : m_DeleteList) {
        const EPathState state = GetPathState(path);
        if (state == EPathState::kGone) continue;
        // Only what is known to be there is reported; the rest is still tried.
        if (warn && state == EPathState::kPresent)
            LogWarning("%s: undeleted temp file: %s", "CScannerApp::OnExit", path.c_str());
        if (!RemoveFileIfPresent(path)) left.push_back(path);
    }
    // A folder of the list goes once the files inside it have gone.
    for (const std::string& path : left) RemoveFileIfPresent(path);
    m_DeleteList.clear();
}

int32_t CScannerApp::GetElapsedSeconds() const { return static_cast<int32_t>(m_RunClock.Time() / 1000); }
