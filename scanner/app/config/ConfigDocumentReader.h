// Streaming reader of the typed configuration document: builds a
// CScanConfiguration with its criteria, stored-file rules and asset fields.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/assets/AssetFieldRecord.h"
#include "core/FileCriteriaFlags.h"
#include "core/StoreCriteriaFlags.h"

class CScanConfiguration;
class wxXmlNode;

class CConfigDocumentReader {
public:
    // Key ids 1 to 102, in the order of the key table.
    enum EKey : int32_t {
        kNone = 0,
        kMajorVersion, kMinorVersion, kRevision, kProductMajorVersion, kProductMinorVersion, kProductRevision,
        kProductDate, kDate, kDescription, kCreationMethod, kCollectData, kFlags, kHwExclude, kAllowCmdLineOverride,
        kDriveSelection, kDriveMedia, kDriveTypes, kRefillPath, kDefaultScanFileName, kPCSavePath, kUnixSavePath,
        kAssetNumberSource, kScanPriority, kStoreByDefault, kScanByShortcuts, kScanByEnvironment, kShortcutLocation,
        kShortcutProfile, kShortcutOptions, kLimitByExtensions, kShortcutExtensions, kEnvironmentVariables,
        kActionWithNoLoggedUser, kScanByServices, kScanByFileAssociations, kStoredFileMaxSize,
        kStoredFiles, kStoredFile, kStoredFileName, kStoredFileLocation,
        kFileCriteria, kFileCriterion, kFileCriteriaMinSize, kFileCriteriaMaxSize, kFileCriteriaFlags,
        kFileCriteriaWildCard,
        kStoreCriteria, kStoreCriterion, kStoreCriteriaStore, kStoreCriteriaFile, kStoreCriteriaFlags,
        kStoreCriteriaDirName, kStoreCriteriaFileName,
        kAssetConfiguration, kAssetSequence, kAssetEnvironment, kAssetFileExtract, kAssetRegistry, kAssetOSScan,
        kAssetCombined, kAssetFieldCaption, kAssetFieldState, kAssetFieldMaxWidth, kAssetFieldExtractFlag,
        kAssetFieldExtractReplaceChar, kAssetFieldExtractSkip, kAssetFieldExtractDefault, kAssetFieldStdId,
        kAssetFieldSequenceMinLen, kAssetFieldSequenceIgnore, kAssetFieldSequenceHwIds, kAssetFieldSequenceHwId,
        kAssetFieldParameter, kAssetFieldFileExtrFileName, kAssetFieldFileExtrSearch, kAssetFieldCombinationSubst,
        kAssetFieldCombinationHwIds, kAssetFieldCombinationHwId, kAssetFieldOSScanHwIds, kAssetFieldOSScanHwId,
        kAssetFieldOSScanUnixList, kAssetFieldOSScanUnixItem,
        kPCSaveUserName, kPCSavePassword, kUnixSaveUserName, kUnixSavePassword,
        kMaxDelaySecs, kScanOffsiteSaveRetryCount, kScanOffsiteSaveRetryDelay, kScanByUsage, kExitScannerVMs,
        kScannerCmdLine, kOverrideIni,
        kAssetFieldWMIQuery, kAssetFieldWMIObjPath, kAssetFieldWMIPropertySeparator,
        kAssetFieldWMIInstanceSeparator, kAssetFieldWMITimeOut, kAssetFieldWMIFlags, kAssetFieldWMIProperties,
        kAssetFieldWMIProperty, kAssetWMIExtract,
        kKeyCount = kAssetWMIExtract,
    };
    static const char* KeyName(int32_t id);

    CConfigDocumentReader();
    ~CConfigDocumentReader();

    void StartElement(const std::string& name, const std::string& value);
    void SetValue(const std::string& text);
    void EndElement();

    // Hands the configuration over; the reader keeps nothing.
    std::unique_ptr<CScanConfiguration> TakeConfiguration();

private:
    static constexpr size_t kHexBufferSize = 32;

    void ResetForElement(int32_t id);
    void SetConfigurationValue(int32_t id, const std::string& text);
    bool SetRecordValue(int32_t id, const std::string& text);
    void FinishElement(int32_t id);
    uint32_t AssetKindOf(int32_t id) const;

    std::unordered_map<std::string, int32_t> m_Keys;
    std::vector<int32_t> m_Stack;
    int32_t m_Number = 0;
    uint8_t m_Hex[kHexBufferSize] = {};
    std::unique_ptr<CScanConfiguration> m_Config;

    // The record being read.
    std::string m_WildCard;
    CFileCriteriaFlags m_FileFlags;
    int64_t m_MinSize = 0;
    int64_t m_MaxSize = 0;
    bool m_Store = false;
    bool m_File = false;
    CStoreCriteriaFlags m_StoreFlags;
    std::string m_StoreFileName;
    std::string m_StoreDirName;
    std::string m_StoredFileName;
    uint8_t m_StoredFileLocationCode = 255;
    CAssetFieldRecord m_Asset;
};

// Reads a gzip-compressed document. 0 with the new object in config; -1 when
// the file is no usable gzip stream or stops early; -99 for malformed XML.
// On failure config is left as it was.
int32_t LoadConfigurationDocument(const std::string& fileName, std::unique_ptr<CScanConfiguration>& config);
// The same over document bytes already in memory (plain XML).
int32_t LoadConfigurationText(const std::string& text, std::unique_ptr<CScanConfiguration>& config);

// Loads the configuration record appended to the data file (embedded
// configuration); 0 on success.
int32_t ReadHeaderFromExe(const std::string& dataFileName, std::unique_ptr<CScanConfiguration>& config);

int32_t ParseInt32(const std::string& text);
int64_t ParseInt64(const std::string& text);
// Milliseconds since the epoch of "%Y-%m-%d %H:%M:%S" local time; -1 for none.
int64_t ParseDateTime(const std::string& text);
// At most 255 bytes from hexadecimal digits.
std::string HexToByteString(const std::string& text);

// Credential scrambling of the document; obfuscation, not encryption.
std::string ScrambleCredential(const std::string& plain);
std::string UnscrambleCredential(const std::string& scrambled);
