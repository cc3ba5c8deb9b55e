/*
 * Reads the scanner's configuration document, a gzip-compressed XML file, into a
 * CScanConfiguration. Expat feeds element starts, text and ends to CConfigDocumentReader. The
 * reader maps element names to key ids, keeps a stack of open ids, and parses each element's value
 * attribute as a number or as hex bytes. It routes element text into the record being built (a
 * stored file, file criterion, store criterion or asset field) or straight into the configuration,
 * and closing a record element appends the finished record. ReadHeaderFromExe finds the compressed
 * document inside a data file through its trailing parameter block, copies it to a temporary file
 * and loads it from there.
 */
#include "app/config/ConfigDocumentReader.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <expat.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "app/config/ParamTail.h"
#include "app/config/ScanConfiguration.h"
#include "app/run/ScannerApp.h"
#include "core/CodePage.h"
#include "core/GZipFileInputStream.h"
#include "core/OSUtils.h"
#include "core/QSEFileStream.h"
#include "core/ScanLogger.h"
#include "core/TextHelpers.h"

namespace {

using R = CConfigDocumentReader;

// Element names by key id. Index 0 is empty so that ids start at 1, and the order must match the
// reader's key enumeration. The last name belongs to the one key id that SetValue never takes text
// for.
const char* const kKeyNames[R::kKeyCount + 1] = {
    "",
    "cfgMajorVersion", "cfgMinorVersion", "cfgRevision", "cfgProductMajorVersion", "cfgProductMinorVersion",
    "cfgProductRevision", "cfgProductDate", "cfgDate", "cfgdDescription", "cfgCreationMethod", "cfgCollectData",
    "cfgFlags", "cfgHwExclude", "cfgAllowCmdLineOverride", "cfgDriveSelection", "cfgDriveMedia", "cfgDriveTypes",
    "cfgRefillPath", "cfgDefaultScanFileName", "cfgPCSavePath", "cfgUnixSavePath", "cfgAssetNumberSource",
    "cfgScanPriority", "cfgStoreByDefault", "cfgScanByShortcuts", "cfgScanByEnvironment", "cfgShortcutLocation",
    "cfgShortcutProfile", "cfgShortcutOptions", "cfgLimitByExtensions", "cfgShortcutExtensions",
    "cfgEnvironmentVariables", "cfgActionWithNoLoggedUser", "cfgScanByServices", "cfgScanByFileAssociations",
    "cfgStoredFileMaxSize", "cfgStoredFiles", "cfgStoredFile", "cfgStoredFileName", "cfgStoredFileLocation",
    "cfgFileCriteria", "cfgFileCriterion", "cfgFileCriteriaMinSize", "cfgFileCriteriaMaxSize",
    "cfgFileCriteriaFlags", "cfgFileCriteriaWildCard", "cfgStoreCriteria", "cfgStoreCriterion",
    "cfgStoreCriteriaStore", "cfgStoreCriteriaFile", "cfgStoreCriteriaFlags", "cfgStoreCriteriaDirName",
    "cfgStoreCriteriaFileName", "cfgAssetConfiguration", "cfgAssetSequence", "cfgAssetEnvironment",
    "cfgAssetFileExtract", "cfgAssetRegistry", "cfgAssetOSScan", "cfgAssetCombined", "cfgAssetFieldCaption",
    "cfgAssetFieldState", "cfgAssetFieldMaxWidth", "cfgAssetFieldExtractFlag", "cfgAssetFieldExtractReplaceChar",
    "cfgAssetFieldExtractSkip", "cfgAssetFieldExtractDefault", "cfgAssetFieldStdId", "cfgAssetFieldSequenceMinLen",
    "cfgAssetFieldSequenceIgnore", "cfgAssetFieldSequenceHwIds", "cfgAssetFieldSequenceHwId",
    "cfgAssetFieldParameter", "cfgAssetFieldFileExtrFileName", "cfgAssetFieldFileExtrSearch",
    "cfgAssetFieldCombinationSubst", "cfgAssetFieldCombinationHwIds", "cfgAssetFieldCombinationHwId",
    "cfgAssetFieldOSScanHwIds", "cfgAssetFieldOSScanHwId", "cfgAssetFieldOSScanUnixList",
    "cfgAssetFieldOSScanUnixItem", "cfgPCSaveUserName", "cfgPCSavePassword", "cfgUnixSaveUserName",
    "cfgUnixSavePassword", "cfgMaxDelaySecs", "cfgScanOffsiteSaveRetryCount", "cfgScanOffsiteSaveRetryDelay",
    "cfgScanByUsage", "cfgExitScannerVMs", "cfgScannerCmdLine", "cfgOverrideIni", "cfgAssetFieldWMIQuery",
    "cfgAssetFieldWMIObjPath", "cfgAssetFieldWMIPropertySeparator", "cfgAssetFieldWMIInstanceSeparator",
    "cfgAssetFieldWMITimeOut", "cfgAssetFieldWMIFlags", "cfgAssetFieldWMIProperties", "cfgAssetFieldWMIProperty",
    "cfgAssetWMIExtract",
};

// Bytes handed to Expat per parse call when reading the compressed stream.
constexpr size_t kReadChunk = 4096;
// Size of the buffer that a credential's hex text is decoded into.
constexpr size_t kMaxCredentialBytes = 255;
constexpr uint32_t kMaxScanPriority = 9;

// Credential scrambling. Fixed for every document the system reads or writes:
// each byte is rotated left by kRotate bits, then XORed with the next byte of
// a keystream from a 32-bit linear congruential generator (Numerical Recipes
// constants) seeded from the text's length; bits 16-23 of the state form the
// keystream byte. It only keeps credentials from being read at a glance.
constexpr uint32_t kSeedBase = 0x5CA11ED5u;
constexpr uint32_t kSeedStep = 0x9E3779B9u;
constexpr uint32_t kLcgMultiplier = 1664525u;
constexpr uint32_t kLcgIncrement = 1013904223u;
constexpr int kRotate = 3;

class CKeystream {
public:
    // The seed depends only on the text's length. Scrambling and unscrambling a text of the same
    // length therefore draw the same keystream.
    explicit CKeystream(size_t length) : m_State(kSeedBase ^ (static_cast<uint32_t>(length) * kSeedStep)) {}
    uint8_t Next() {
        m_State = m_State * kLcgMultiplier + kLcgIncrement;
        return static_cast<uint8_t>(m_State >> 16);
    }

private:
    uint32_t m_State;
};

// RotateRight with the same n undoes RotateLeft, which is what lets UnscrambleCredential invert
// ScrambleCredential.
uint8_t RotateLeft(uint8_t b, int n) { return static_cast<uint8_t>((b << n) | (b >> (8 - n))); }
uint8_t RotateRight(uint8_t b, int n) { return static_cast<uint8_t>((b >> n) | (b << (8 - n))); }

// Keys whose value attribute is read as yes/no, where any non-zero number means yes.
// SetRecordValue claims the two store-criteria keys before this test is reached.
bool IsYesNoKey(int32_t id) {
    switch (id) {
    case R::kAllowCmdLineOverride: case R::kStoreByDefault: case R::kScanByShortcuts: case R::kScanByEnvironment:
    case R::kLimitByExtensions: case R::kScanByServices: case R::kScanByFileAssociations: case R::kScanByUsage:
    case R::kStoreCriteriaStore: case R::kStoreCriteriaFile:
        return true;
    default:
        return false;
    }
}

// Reads the set's byte size from the start of the hexadecimal buffer.
void ReadSet(CBitSet& set, const uint8_t* bytes, size_t available) {
    // The set is cleared first, so the bytes past what is copied stay zero. A set larger than the
    // buffer gets only the buffer's bytes.
    set.ClearAll();
    int32_t n = set.GetByteSize();
    if (static_cast<size_t>(n) > available) n = static_cast<int32_t>(available);
    set.SetBytes(bytes, n);
}

// State shared by the Expat callbacks: the reader and the text gathered for the element now open.
struct ParseContext {
    CConfigDocumentReader* reader;
    std::string text;
};

void XMLCALL OnStart(void* userData, const XML_Char* name, const XML_Char** attributes) {
    auto* ctx = static_cast<ParseContext*>(userData);
    // Text is reset at every start. A parent's text before a child is therefore dropped, and a
    // parent gets only the text that follows its last child.
    ctx->text.clear();
    std::string value;
    // Expat passes attributes as name/value pairs ending in null. Only the value attribute is
    // used.
    for (const XML_Char** a = attributes; a && a[0]; a += 2)
        if (std::string(a[0]) == "value") {
            value = a[1];
            break;
        }
    // Expat hands over UTF-8, while the reader and the configuration hold text in the active code
    // page.
    ctx->reader->StartElement(name, Utf8ToAnsi(value));
}

void XMLCALL OnText(void* userData, const XML_Char* text, int length) {
    static_cast<ParseContext*>(userData)->text.append(text, static_cast<size_t>(length));
}

void XMLCALL OnEnd(void* userData, const XML_Char*) {
    auto* ctx = static_cast<ParseContext*>(userData);
    ctx->reader->SetValue(Utf8ToAnsi(ctx->text));
    ctx->text.clear();
    // SetValue must run before EndElement because it reads the id still on top of the stack.
    ctx->reader->EndElement();
}

struct ParserDeleter {
    void operator()(XML_Parser p) const { XML_ParserFree(p); }
};
using ParserPtr = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter>;

// Null when Expat cannot create a parser. The context must outlive the parser because it is
// registered as the parser's user data.
ParserPtr MakeParser(ParseContext& ctx) {
    ParserPtr parser(XML_ParserCreate(nullptr));
    if (!parser) return parser;
    XML_SetUserData(parser.get(), &ctx);
    XML_SetElementHandler(parser.get(), OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser.get(), OnText);
    return parser;
}

}  // namespace

// ------------------------------------------------------------ value parsers

int32_t ParseInt32(const std::string& text) {
    // Base 0 as the document has always been read: "0x" hex, leading 0 octal.
    errno = 0;
    char* end = nullptr;
    long long value = strtoll(text.c_str(), &end, 0);
    // A text with no digits gives 0.
    if (end == text.c_str()) return 0;
    if (value > INT32_MAX || value < INT32_MIN) {
        // Up to 0xFFFFFFFF keeps its bits (ids and masks are written so).
        if (value > 0 && value <= static_cast<long long>(UINT32_MAX)) return static_cast<int32_t>(static_cast<uint32_t>(value));
        return value > 0 ? INT32_MAX : INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

int64_t ParseInt64(const std::string& text) {
    char* end = nullptr;
    // Decimal only, unlike ParseInt32, and a text with no digits gives 0.
    long long value = strtoll(text.c_str(), &end, 10);
    return end == text.c_str() ? 0 : static_cast<int64_t>(value);
}

int64_t ParseDateTime(const std::string& text) {
    struct tm t {};
    int consumed = 0;
    // All six fields of "Y-M-D h:m:s" must be read. Text after the seconds is not checked.
    if (sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%n", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
               &t.tm_sec, &consumed) != 6)
        return -1;
    // Out-of-range fields give -1. Day 31 is accepted for any month, and mktime then carries it
    // into the next month.
    if (t.tm_mon < 1 || t.tm_mon > 12 || t.tm_mday < 1 || t.tm_mday > 31 || t.tm_hour > 23 || t.tm_min > 59 ||
        t.tm_sec > 60 || t.tm_year < 1970 || t.tm_year > 9999)
        return -1;
    // struct tm counts years from 1900 and months from 0.
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    t.tm_isdst = -1;
    // mktime reads the fields as local time, and tm_isdst -1 lets it decide on daylight saving.
    time_t seconds = mktime(&t);
    if (seconds == static_cast<time_t>(-1)) return -1;
    // Milliseconds since the epoch. Every failure gives -1.
    return static_cast<int64_t>(seconds) * 1000;
}

std::string HexToByteString(const std::string& text) {
    uint8_t bytes[kMaxCredentialBytes];
    size_t position = 0;
    // The decoded byte count sets the string's length, so the credential is never longer than the
    // buffer.
    size_t n = HexToBytes(text, position, bytes, sizeof bytes);
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

std::string ScrambleCredential(const std::string& plain) {
    CKeystream keys(plain.size());
    std::string out(plain.size(), '\0');
    for (size_t i = 0; i < plain.size(); ++i)
        out[i] = static_cast<char>(RotateLeft(static_cast<uint8_t>(plain[i]), kRotate) ^ keys.Next());
    return out;
}

std::string UnscrambleCredential(const std::string& scrambled) {
    CKeystream keys(scrambled.size());
    std::string out(scrambled.size(), '\0');
    for (size_t i = 0; i < scrambled.size(); ++i)
        out[i] = static_cast<char>(RotateRight(static_cast<uint8_t>(scrambled[i]) ^ keys.Next(), kRotate));
    return out;
}

// ------------------------------------------------------------ the reader

const char* CConfigDocumentReader::KeyName(int32_t id) { return id >= 1 && id <= kKeyCount ? kKeyNames[id] : ""; }

CConfigDocumentReader::CConfigDocumentReader() : m_Config(std::make_unique<CScanConfiguration>()) {
    // The name-to-id map is built from the same table. A name missing from it is read as kNone.
    for (int32_t id = 1; id <= kKeyCount; ++id) m_Keys.emplace(kKeyNames[id], id);
}

CConfigDocumentReader::~CConfigDocumentReader() = default;

// The handlers write through m_Config, so the configuration must be taken only after parsing has
// ended.
std::unique_ptr<CScanConfiguration> CConfigDocumentReader::TakeConfiguration() { return std::move(m_Config); }

// Maps the asset element ids to record kinds. 0 means the id opens no asset field.
uint32_t CConfigDocumentReader::AssetKindOf(int32_t id) const {
    switch (id) {
    case kAssetSequence: return CAssetFieldRecord::kSequence;
    case kAssetEnvironment: return CAssetFieldRecord::kEnvironment;
    case kAssetFileExtract: return CAssetFieldRecord::kFileExtract;
    case kAssetRegistry: return CAssetFieldRecord::kRegistry;
    case kAssetOSScan: return CAssetFieldRecord::kOSScan;
    case kAssetCombined: return CAssetFieldRecord::kCombined;
    case kAssetWMIExtract: return CAssetFieldRecord::kWMI;
    default: return 0;
    }
}

void CConfigDocumentReader::StartElement(const std::string& name, const std::string& value) {
    auto it = m_Keys.find(name);
    // An unknown name is still pushed, as kNone, so that EndElement pops one entry per element.
    int32_t id = it == m_Keys.end() ? kNone : it->second;
    m_Stack.push_back(id);

    // The number and the hex buffer are reset for every element, so a value attribute never
    // carries over to the next one.
    m_Number = 0;
    std::fill(std::begin(m_Hex), std::end(m_Hex), 0);
    // A value of "0x" followed by at least one character fills m_Hex and leaves m_Number 0.
    // Anything else, including a missing attribute, goes through ParseInt32, which gives 0 for an
    // empty text. For example, value="0x0A" puts 0x0A in m_Hex[0].
    if (value.size() >= 3 && value.compare(0, 2, "0x") == 0) {
        size_t position = 2;
        HexToBytes(value, position, m_Hex, sizeof m_Hex);
    } else {
        m_Number = ParseInt32(value);
    }
    // The reset runs when the element opens, before its children are read.
    ResetForElement(id);
}

void CConfigDocumentReader::ResetForElement(int32_t id) {
    CScanConfiguration& c = *m_Config;
    switch (id) {
    // Each container clears or replaces its list when it opens. A second container of the same
    // kind in the document discards the first one's entries.
    case kStoredFiles:
        c.m_StoredFiles.clear();
        break;
    case kFileCriteria:
        c.m_FileCriteria = std::make_unique<std::vector<std::unique_ptr<CFileCriterion>>>();
        break;
    case kStoreCriteria:
        c.m_StoreCriteria = std::make_unique<std::vector<std::unique_ptr<CStoreCriterion>>>();
        break;
    case kAssetConfiguration:
        c.m_AssetFields.clear();
        break;
    case kStoredFile:
        m_StoredFileName.clear();
        // 255 is the code when no location element appears. Because the code is stored as 255
        // minus the value, a location value of 0 gives the same code.
        m_StoredFileLocationCode = 255;
        break;
    case kFileCriterion:
        // Every field starts afresh, so nothing leaks from the previous record.
        m_WildCard.clear();
        m_FileFlags.ClearAll();
        m_MinSize = 0;
        m_MaxSize = 0;
        break;
    case kStoreCriterion:
        m_StoreFlags.ClearAll();
        m_StoreFileName.clear();
        m_StoreDirName.clear();
        m_Store = false;
        m_File = false;
        break;
    case kAssetFieldSequenceHwIds:
    case kAssetFieldOSScanHwIds:
        m_Asset.m_HwIds.clear();
        break;
    case kAssetFieldCombinationHwIds:
        std::fill(std::begin(m_Asset.m_TemplateIds), std::end(m_Asset.m_TemplateIds), 0);
        m_Asset.m_TemplateIdCount = 0;
        break;
    case kAssetFieldOSScanUnixList:
        // The first code read lands in place 1.
        m_Asset.m_UnixCount = 1;
        break;
    case kAssetFieldWMIProperties:
        m_Asset.m_WmiProperties.clear();
        break;
    default:
        // Opening any asset kind element starts a fresh record, so no field of the previous asset
        // leaks in.
        if (uint32_t kind = AssetKindOf(id)) {
            m_Asset = CAssetFieldRecord();
            m_Asset.m_Kind = kind;
        }
        break;
    }
}

void CConfigDocumentReader::SetValue(const std::string& text) {
    if (m_Stack.empty()) return;
    int32_t id = m_Stack.back();
    // Ids outside 1..kKeyCount-1 take no text.
    if (id < 1 || id > kKeyCount - 1) return;
    // Record fields are tried first. Only keys that no record claims reach the configuration.
    if (!SetRecordValue(id, text)) SetConfigurationValue(id, text);
}

bool CConfigDocumentReader::SetRecordValue(int32_t id, const std::string& text) {
    CAssetFieldRecord& a = m_Asset;
    switch (id) {
    case kStoredFileName: m_StoredFileName = text; return true;
    // Uses the value attribute, not the text: value 3 stores code 252.
    case kStoredFileLocation: m_StoredFileLocationCode = static_cast<uint8_t>(255 - m_Number); return true;
    case kFileCriteriaMinSize: m_MinSize = ParseInt64(text); return true;
    case kFileCriteriaMaxSize: m_MaxSize = ParseInt64(text); return true;
    // Flag sets come from the hex value attribute, never from the element text.
    case kFileCriteriaFlags: ReadSet(m_FileFlags, m_Hex, sizeof m_Hex); return true;
    case kFileCriteriaWildCard: m_WildCard = text; return true;
    case kStoreCriteriaStore: m_Store = m_Number != 0; return true;
    case kStoreCriteriaFile: m_File = m_Number != 0; return true;
    case kStoreCriteriaFlags: ReadSet(m_StoreFlags, m_Hex, sizeof m_Hex); return true;
    case kStoreCriteriaDirName: m_StoreDirName = text; return true;
    case kStoreCriteriaFileName: m_StoreFileName = text; return true;
    case kAssetFieldCaption: a.m_Caption = text; return true;
    case kAssetFieldState: ReadSet(a.m_States, m_Hex, sizeof m_Hex); return true;
    // The cast keeps the low 16 bits, so a width of 70000 becomes 4464.
    case kAssetFieldMaxWidth: a.m_MaxWidth = static_cast<uint16_t>(ParseInt32(text)); return true;
    case kAssetFieldExtractFlag: ReadSet(a.m_ExtractFlags, m_Hex, sizeof m_Hex); return true;
    // Only the text's first byte counts. An empty text means no replace character.
    case kAssetFieldExtractReplaceChar: a.m_ReplaceChar = text.empty() ? 0 : static_cast<uint8_t>(text[0]); return true;
    case kAssetFieldExtractSkip: a.m_Skip = static_cast<uint8_t>(ParseInt32(text)); return true;
    case kAssetFieldExtractDefault: a.m_ExtractDefault = text; return true;
    case kAssetFieldStdId: a.m_StdId = ParseInt32(text); return true;
    case kAssetFieldSequenceMinLen: a.m_MinLength = static_cast<uint8_t>(ParseInt32(text)); return true;
    case kAssetFieldSequenceIgnore: a.m_Ignore = text; return true;
    case kAssetFieldSequenceHwId:
    case kAssetFieldOSScanHwId: a.m_HwIds.push_back(ParseInt32(text)); return true;
    case kAssetFieldParameter: a.m_Parameter = text; return true;
    case kAssetFieldFileExtrFileName: a.m_FileName = text; return true;
    case kAssetFieldFileExtrSearch: a.m_SearchText = text; return true;
    case kAssetFieldCombinationSubst: a.m_Template = text; return true;
    case kAssetFieldCombinationHwId:
        // Ids past the fifth are dropped, though the element still counts as handled.
        if (a.m_TemplateIdCount < CAssetFieldRecord::kTemplateIds) a.m_TemplateIds[a.m_TemplateIdCount++] = ParseInt32(text);
        return true;
    case kAssetFieldOSScanUnixItem:
        // After the list element opens, places 1 to 9 fill in order and codes past the ninth are
        // dropped. Items read without an opening list start at place 0.
        if (a.m_UnixCount >= 0 && a.m_UnixCount < CAssetFieldRecord::kUnixPlaces)
            a.m_UnixPlaces[a.m_UnixCount++] = static_cast<uint8_t>(ParseInt32(text));
        return true;
    case kAssetFieldWMIQuery: a.m_WmiQuery = text; return true;
    case kAssetFieldWMIObjPath: a.m_WmiNamespace = text; return true;
    case kAssetFieldWMIPropertySeparator: a.m_WmiPropertySeparator = text; return true;
    case kAssetFieldWMIInstanceSeparator: a.m_WmiInstanceSeparator = text; return true;
    case kAssetFieldWMITimeOut: a.m_WmiTimeOut = ParseInt32(text); return true;
    case kAssetFieldWMIFlags: ReadSet(a.m_WmiFlags, m_Hex, sizeof m_Hex); return true;
    case kAssetFieldWMIProperty: a.m_WmiProperties.push_back(text); return true;
    default: return false;
    }
}

void CConfigDocumentReader::SetConfigurationValue(int32_t id, const std::string& text) {
    CScanConfiguration& c = *m_Config;
    if (IsYesNoKey(id)) {
        // Yes/no keys read the value attribute, not the element text.
        bool yes = m_Number != 0;
        switch (id) {
        case kAllowCmdLineOverride: c.m_AllowCmdLineOverride = yes; break;
        case kStoreByDefault: c.m_StoreByDefault = yes; break;
        case kScanByShortcuts: c.m_ScanByShortcuts = yes; break;
        case kScanByEnvironment: c.m_ScanByEnvironment = yes; break;
        case kLimitByExtensions: c.m_LimitByExtensions = yes; break;
        case kScanByServices: c.m_ScanByServices = yes; break;
        case kScanByFileAssociations: c.m_ScanByFileAssociations = yes; break;
        case kScanByUsage: c.m_ScanByUsage = yes; break;
        default: break;
        }
        return;
    }
    switch (id) {
    case kMajorVersion: c.m_MajorVersion = static_cast<uint8_t>(ParseInt32(text)); break;
    case kMinorVersion: c.m_MinorVersion = static_cast<uint8_t>(ParseInt32(text)); break;
    case kRevision: c.m_Revision = static_cast<uint8_t>(ParseInt32(text)); break;
    case kProductMajorVersion: c.m_ProductMajor = static_cast<uint8_t>(ParseInt32(text)); break;
    case kProductMinorVersion: c.m_ProductMinor = static_cast<uint8_t>(ParseInt32(text)); break;
    case kProductRevision: c.m_ProductRevision = static_cast<uint8_t>(ParseInt32(text)); break;
    case kProductDate: c.m_ProductDate = text; break;
    case kDate: c.m_Date = ParseDateTime(text); break;
    case kDescription: c.m_Description = text; break;
    // Codes such as this one, the drive selection and the asset number source read the value
    // attribute, not the text.
    case kCreationMethod: c.m_CreationMethod = static_cast<uint8_t>(m_Number); break;
    case kCollectData: ReadSet(c.m_CollectData, m_Hex, sizeof m_Hex); break;
    case kFlags: ReadSet(c.m_Flags, m_Hex, sizeof m_Hex); break;
    case kHwExclude: ReadSet(c.m_HwExclude, m_Hex, sizeof m_Hex); break;
    case kDriveSelection: c.m_DriveSelection = static_cast<uint32_t>(m_Number); break;
    case kDriveMedia: ReadSet(c.m_DriveMedia, m_Hex, sizeof m_Hex); break;
    case kDriveTypes: ReadSet(c.m_DriveTypes, m_Hex, sizeof m_Hex); break;
    case kRefillPath: c.m_RefillPath = text; break;
    case kDefaultScanFileName: c.m_DefaultScanFileName = text; break;
    case kPCSavePath: c.m_PCSavePath = text; break;
    case kUnixSavePath: c.m_UnixSavePath = text; break;
    case kAssetNumberSource: c.m_AssetNumberSource = static_cast<uint32_t>(m_Number); break;
    // For example, value 12 gives 9 and value -1 gives 0.
    case kScanPriority:
        // The pacing level indexes fixed tables: keep it within 0-9.
        c.m_ScanPriority = m_Number < 0 ? 0 : (m_Number > static_cast<int32_t>(kMaxScanPriority) ? kMaxScanPriority
                                                                                              : static_cast<uint32_t>(m_Number));
        break;
    case kShortcutLocation: ReadSet(c.m_ShortcutLocation, m_Hex, sizeof m_Hex); break;
    case kShortcutProfile: ReadSet(c.m_ShortcutProfile, m_Hex, sizeof m_Hex); break;
    case kShortcutOptions: ReadSet(c.m_ShortcutOptions, m_Hex, sizeof m_Hex); break;
    case kShortcutExtensions: c.m_ShortcutExtensions = text; break;
    case kEnvironmentVariables: c.m_EnvironmentVariables = text; break;
    case kActionWithNoLoggedUser: c.m_ActionWithNoLoggedUser = static_cast<uint32_t>(m_Number); break;
    case kStoredFileMaxSize: c.m_StoredFileMaxSize = ParseInt32(text); break;
    // Credentials are held as hex text of the scrambled bytes. Decoding and then unscrambling
    // restores the plain text.
    case kPCSaveUserName: c.m_PCSaveUserName = UnscrambleCredential(HexToByteString(text)); break;
    case kPCSavePassword: c.m_PCSavePassword = UnscrambleCredential(HexToByteString(text)); break;
    case kUnixSaveUserName: c.m_UnixSaveUserName = UnscrambleCredential(HexToByteString(text)); break;
    case kUnixSavePassword: c.m_UnixSavePassword = UnscrambleCredential(HexToByteString(text)); break;
    case kMaxDelaySecs: c.m_MaxDelaySecs = ParseInt32(text); break;
    case kScanOffsiteSaveRetryCount: c.m_ScanOffsiteSaveRetryCount = static_cast<uint8_t>(ParseInt32(text)); break;
    case kScanOffsiteSaveRetryDelay: c.m_ScanOffsiteSaveRetryDelay = static_cast<uint32_t>(ParseInt32(text)); break;
    case kExitScannerVMs: ReadSet(c.m_ExitScannerVMs, m_Hex, sizeof m_Hex); break;
    case kScannerCmdLine: c.m_ScannerCmdLine = text; break;
    case kOverrideIni: c.m_OverrideIni = text; break;
    default: break;  // shells take no value
    }
}

void CConfigDocumentReader::EndElement() {
    // An end with nothing open is ignored.
    if (m_Stack.empty()) return;
    int32_t id = m_Stack.back();
    m_Stack.pop_back();
    FinishElement(id);
}

void CConfigDocumentReader::FinishElement(int32_t id) {
    CScanConfiguration& c = *m_Config;
    switch (id) {
    case kStoredFile:
        // Each stored file is kept as one string: the location code byte followed by the name.
        c.m_StoredFiles.push_back(std::string(1, static_cast<char>(m_StoredFileLocationCode)) + m_StoredFileName);
        break;
    case kFileCriterion:
        // A criterion read while the list is null, because its container has not opened, is
        // dropped.
        if (c.m_FileCriteria)
            c.m_FileCriteria->push_back(std::make_unique<CFileCriterion>(m_WildCard, m_FileFlags, m_MinSize, m_MaxSize));
        break;
    case kStoreCriterion:
        if (c.m_StoreCriteria)
            c.m_StoreCriteria->push_back(std::make_unique<CStoreCriterion>(m_Store, m_File, m_StoreFlags,
                                                                           m_StoreFileName, m_StoreDirName, false));
        break;
    default:
        // The finished asset record is copied into the configuration. m_Asset keeps its contents
        // until the next asset element resets it.
        if (AssetKindOf(id) != 0) c.m_AssetFields.push_back(m_Asset);
        break;
    }
}

// ------------------------------------------------------------ loading

int32_t LoadConfigurationText(const std::string& text, std::unique_ptr<CScanConfiguration>& config) {
    CConfigDocumentReader reader;
    ParseContext ctx{&reader, {}};
    ParserPtr parser = MakeParser(ctx);
    // A missing parser, or any parse error, gives -99 and leaves config untouched.
    if (!parser) return -99;
    // The whole text goes to Expat as one final chunk, so an unfinished document is an error.
    if (XML_Parse(parser.get(), text.data(), static_cast<int>(text.size()), XML_TRUE) == XML_STATUS_ERROR) return -99;
    config = reader.TakeConfiguration();
    return 0;
}

int32_t LoadConfigurationDocument(const std::string& fileName, std::unique_ptr<CScanConfiguration>& config) {
    // The framework's zlib errors would go to its own log target; the
    // result code and the line below report the failure.
    wxLogNull quiet;
    CGZipFileInputStream stream(fileName);
    // -1 when the file cannot be opened as a gzip stream.
    if (!stream.IsOk()) return -1;
    CConfigDocumentReader reader;
    ParseContext ctx{&reader, {}};
    ParserPtr parser = MakeParser(ctx);
    if (!parser) return -99;
    char buffer[kReadChunk];
    while (stream.IsOk()) {
        // Each chunk goes to Expat as it is read. The chunk read when the stream reports its end
        // is flagged final, which lets Expat check that the document is complete.
        stream.Read(buffer, sizeof buffer);
        size_t got = stream.LastRead();
        bool final = stream.Eof();
        if (XML_Parse(parser.get(), buffer, static_cast<int>(got), final ? XML_TRUE : XML_FALSE) == XML_STATUS_ERROR) {
            // The log names the file, the line Expat stopped at and Expat's error text. config
            // stays untouched.
            LogError("%s: %s: malformed configuration document at line %lu: %s", "LoadConfigurationDocument",
                     fileName.c_str(), static_cast<unsigned long>(XML_GetCurrentLineNumber(parser.get())),
                     XML_ErrorString(XML_GetErrorCode(parser.get())));
            return -99;
        }
        if (final) {
            config = reader.TakeConfiguration();
            return 0;
        }
        if (got == 0) break;  // no data and no end: the stream is stuck
    }
    // Reached when the stream stops being OK before its end, as with a truncated or corrupt gzip
    // file. config stays untouched.
    LogError("%s: %s: not a complete gzip stream", "LoadConfigurationDocument", fileName.c_str());
    return -1;
}

namespace {

std::string MakeTempFile(const char* prefix) {
    // With the scanner application present, the temp file is made through it and placed on its
    // delete list. Otherwise the framework creates one.
    if (CScannerApp* app = GetScannerApp()) {
        std::string name = app->CreateTempFile(prefix, false);
        if (!name.empty()) app->AddFileNameToDeleteList(name, -1);
        return name;
    }
    return wxFileName::CreateTempFileName(prefix).ToStdString();
}

void RemoveTempFile(const std::string& name) {
    if (CScannerApp* app = GetScannerApp()) {
        app->RemoveFileNameFromDeleteList(name, true);
        return;
    }
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing, and the failure is not
    // reported.
    std::filesystem::remove(OSFileSystemPath(name), ec);
}

}  // namespace

int32_t ReadHeaderFromExe(const std::string& dataFileName, std::unique_ptr<CScanConfiguration>& config) {
    const char* method = "ReadHeaderFromExe";
    CQSEFileStream data(dataFileName, "rb");
    // An open failure returns the stream's own error code.
    if (!data.IsGood()) return data.GetError();
    CParamTail tail;
    // The parameter tail read from the file gives the offset of the configuration record. Without
    // a tail the result is -1.
    if (!tail.Read(data)) {
        LogError("%s: no configuration data in %s", method, dataFileName.c_str());
        return -1;
    }
    data.Seek(tail.m_ConfigOffset);
    // The record is a 32-bit length followed by that many bytes of the compressed document.
    uint32_t length = data.ReadUInt32();
    int64_t fileLength = data.GetLength();
    // The record must lie wholly inside the file: offset 1000 with length 500 needs a file of at
    // least 1504 bytes. A read failure returns the stream's error, and a length that runs past the
    // end returns -1.
    if (!data.IsGood() || fileLength < 0 || static_cast<int64_t>(tail.m_ConfigOffset) + 4 + length > fileLength) {
        LogError("%s: the configuration record of %s is corrupted", method, dataFileName.c_str());
        return data.IsGood() ? -1 : data.GetError();
    }

    std::string tempName = MakeTempFile("scz");
    if (tempName.empty()) {
        LogDebug("%s: failed to create temp file", method);
        // 4 is returned when no temp file can be made.
        return 4;
    }
    LogDebug("%s: successfully created temp file %s.", method, tempName.c_str());
    int32_t rc = 0;
    {
        // The output stream lives only in this block, so it is gone before the file is reopened
        // for loading.
        CQSEFileStream out(tempName, "wb");
        // Positions on the first document byte, just past the length word.
        data.Seek(static_cast<int64_t>(tail.m_ConfigOffset) + 4);
        out.CopyFrom(data, length);
        out.Flush();
        // A write error takes precedence over a read error. rc is 0 only when both are clear.
        rc = out.GetError() ? out.GetError() : data.GetError();
    }
    if (rc == 0) rc = LoadConfigurationDocument(tempName, config);
    // The temp file is removed whatever the load result.
    RemoveTempFile(tempName);
    // The embedded rule is applied only to a configuration that loaded without error.
    if (rc == 0 && config) config->ApplyEmbeddedRule();
    return rc;
}
