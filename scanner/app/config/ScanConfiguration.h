// Everything the configuration document says about a run. Other subsystems
// read the members directly through the application object.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/assets/AssetFieldRecord.h"
#include "core/CollectFlags.h"
#include "core/DriveMedia.h"
#include "core/DriveTypes.h"
#include "core/HardwareTests.h"
#include "core/ParamFlags.h"
#include "core/ShortcutLocation.h"
#include "core/ShortcutOptions.h"
#include "core/ShortcutProfile.h"
#include "core/VMTypes.h"
#include "swscan/FileCriterion.h"
#include "swscan/QSEWildCard.h"
#include "swscan/StoreCriterion.h"

class CTypedElementWriter;

enum ECollectDataBit : int32_t { kCollectSoftware = 0, kCollectHardware = 1, kCollectAssetData = 2 };
enum ECfgFlagBit : int32_t {
    kCfgFlagElfPrelinking = 0,
    kCfgFlagScanInstalledApps = 1,
    kCfgFlagSaveLocal = 3,
    kCfgFlagSaveOffsite = 4,
    kCfgFlagCollectSignatures = 5,
    kCfgFlagProcessSoftwareIdTags = 6,
    kCfgFlagProcessArchives = 7,
    kCfgFlagIdentifyExecutables = 8,
    kCfgFlagCollectStoredFiles = 12,
    kCfgFlagAlwaysCreateLog = 13,
    kCfgFlagCollectExeVersion = 14,
    kCfgFlagPreserveLastAccess = 16,
    kCfgFlagNoEmptyDirectories = 24,
    kCfgFlagEnableDeltaScanFiles = 25,
    kCfgFlagProcessGzip = 26,
    kCfgFlagProcessJavaHome = 28,
    kCfgFlagFastWhenScreenSaver = 29,
    kCfgFlagNoNonGlobalZoneRoots = 30,
    kCfgFlagScanProgramFiles = 31,
};

// Enumeration lists of the keys that are enumerations.
enum ECfgEnumList : int32_t {
    kListYesNo = 0xC00001,
    kListCreationMethod = 0xC00012,
    kListDriveSelection = 0xC00101,
    kListAssetNumberSource = 0xC00107,
    kListScanPriority = 0xC00108,
    kListActionWithNoLoggedUser = 0xC0010F,
    kListStoredFileLocation = 0xC00110,
};

class CScanConfiguration {
public:
    CScanConfiguration();
    ~CScanConfiguration();
    CScanConfiguration(const CScanConfiguration&) = delete;
    CScanConfiguration& operator=(const CScanConfiguration&) = delete;

    bool Collects(ECollectDataBit bit) const { return m_CollectData.IsSet(bit); }
    bool HasFlag(ECfgFlagBit bit) const { return m_Flags.IsSet(bit); }

    std::string& GetPCSavePath() { return m_PCSavePath; }
    // Credentials come in the active code page and are held as UTF-8 with
    // control characters (but tab, LF, CR) replaced by "?".
    void SetPCSaveUserName(const std::string& text);
    void SetPCSavePassword(const std::string& text);
    std::string GetPCSaveUserName() const;
    std::string GetPCSavePassword() const;
    // The save logins and those of the save paths and the configured
    // command line, masked from then on in
    // every log line and every copy for others (CCredentialSecrets).
    void RememberDeliveryCredentials() const;

    bool AllSavesSucceeded() const;
    // Puts a temporary exclude criterion for directory (and below) first.
    void AddExcludedDirectory(const std::string& directory);
    // As AddExcludedDirectory for each directory in turn (the last one ends
    // up first), in one step however many there are.
    void AddExcludedDirectories(const std::vector<std::string>& directories);
    void RemoveTemporaryStoreCriteria();
    void BuildStoredFileMatchers();
    // The rule that holds only for the embedded configuration: without
    // "Collect Signatures" no archive, executable or version work.
    void ApplyEmbeddedRule();

    // Writes the whole configurationdata element. Without credentials the
    // four credential keys are written empty (the scan file's copy).
    void WriteDocument(CTypedElementWriter& writer, bool withCredentials) const;

    uint8_t m_ProductMajor = 9;
    uint8_t m_ProductMinor = 3;
    uint8_t m_ProductRevision = 2;
    std::string m_ProductDate;
    std::string m_Description;  // cfgdDescription
    int64_t m_Date = -1;         // milliseconds since the epoch, -1 for none
    uint8_t m_MajorVersion = 0;
    uint8_t m_MinorVersion = 0;
    uint8_t m_Revision = 0;
    uint8_t m_CreationMethod = 0;
    CCollectFlags m_CollectData;
    CParamFlags m_Flags;
    CHardwareTests m_HwExclude;
    CHardwareTests m_HwExcludeCmdLine;
    // Built from the stored-file rules; each carries its location code.
    std::unique_ptr<std::vector<std::unique_ptr<CQSEWildCard>>> m_StoredFileMatchers;
    // Location code (255 - location) followed by the file name.
    std::vector<std::string> m_StoredFiles;
    int32_t m_StoredFileMaxSize;
    bool m_AllowCmdLineOverride = false;
    uint32_t m_DriveSelection = 0;
    CDriveMedia m_DriveMedia;
    CDriveTypes m_DriveTypes;
    std::string m_DefaultScanFileName;
    std::string m_PCSavePath = "C:";
    std::string m_UnixSavePath = "/tmp";
    uint32_t m_AssetNumberSource;
    uint32_t m_ScanPriority;
    uint8_t m_ScanOffsiteSaveRetryCount;
    uint32_t m_ScanOffsiteSaveRetryDelay;
    std::vector<CAssetFieldRecord> m_AssetFields;
    std::unique_ptr<std::vector<std::unique_ptr<CFileCriterion>>> m_FileCriteria;
    std::string m_RefillPath;
    std::unique_ptr<std::vector<std::unique_ptr<CStoreCriterion>>> m_StoreCriteria;
    bool m_StoreByDefault = false;
    bool m_ScanByShortcuts = true;
    bool m_LimitByExtensions = true;
    std::string m_ShortcutExtensions;
    CShortcutLocation m_ShortcutLocation;
    CShortcutProfile m_ShortcutProfile;
    CShortcutOptions m_ShortcutOptions;
    bool m_ScanByEnvironment = true;
    std::string m_EnvironmentVariables = "PATH:LIBPATH";
    uint32_t m_ActionWithNoLoggedUser = 0;
    bool m_ScanByServices = false;
    bool m_ScanByFileAssociations = false;
    CVMTypes m_ExitScannerVMs;
    std::string m_PCSaveUserName;  // plain, UTF-8
    std::string m_PCSavePassword;
    std::string m_UnixSaveUserName;
    std::string m_UnixSavePassword;
    int32_t m_MaxDelaySecs;
    bool m_ScanByUsage;
    std::string m_ScannerCmdLine;
    std::string m_OverrideIni;
    bool m_LocalSaved = false;
    bool m_DeltaSaved = false;
    bool m_OffsiteSaved = false;
    uint32_t m_ElapsedSeconds = 0;

    // Values for the keys the key table leaves without a default; every
    // document the system writes names them.
    static constexpr int32_t kDefaultStoredFileMaxSize = 1048576;
    static constexpr uint32_t kDefaultOffsiteRetryDelay = 60;
};

// The bytes of text as upper-case hexadecimal.
std::string StringToHex(const std::string& text);
