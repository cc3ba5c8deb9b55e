/*
 * Holds the run's configuration and writes it back out as a typed document. The constructor sets
 * the defaults for keys the document may leave out. The credential accessors convert between the
 * active code page and the UTF-8 form the members hold. Several methods adjust the lists the walk
 * reads: temporary directory exclusions, stored-file matchers and the embedded rule. WriteDocument
 * emits the whole configurationdata element through a CTypedElementWriter, either with the
 * credentials scrambled and hex-encoded, or with them blank and logins masked in every string.
 * RememberDeliveryCredentials only masks what is logged after it runs.
 */
#include "app/config/ScanConfiguration.h"

#include <iterator>

#include <ctime>

#include "app/config/ConfigDocumentReader.h"
#include "app/config/TypedElementWriter.h"
#include "core/CodePage.h"
#include "core/Credentials.h"
#include "core/PathHelpers.h"
#include "core/TextHelpers.h"
#include "swscan/FileCriterion.h"
#include "swscan/StoreCriterion.h"

namespace {

// Writes the keys of one cfgFileCriterion; the caller opens and closes the element around it, as
// WriteDocument does.
void WriteFileCriterion(CTypedElementWriter& writer, const CFileCriterion& criterion) {
    writer.WriteInt64("cfgFileCriteriaMinSize", criterion.m_MinSize);
    writer.WriteInt64("cfgFileCriteriaMaxSize", criterion.m_MaxSize);
    writer.WriteSet("cfgFileCriteriaFlags", CFileCriteriaFlags::kBitNamesList, criterion.GetFlags());
    writer.WriteString("cfgFileCriteriaWildCard", criterion.GetWildCard());
}

void WriteStoreCriterion(CTypedElementWriter& writer, const CStoreCriterion& criterion) {
    // m_Store and m_File become yes/no enumeration values 1 or 0. The criterion's temporary mark
    // is not among the keys, so an exclusion added by AddExcludedDirectories is written like any
    // other.
    writer.WriteEnum("cfgStoreCriteriaStore", CTypedElementWriter::kYesNoList, criterion.m_Store ? 1 : 0);
    writer.WriteEnum("cfgStoreCriteriaFile", CTypedElementWriter::kYesNoList, criterion.m_File ? 1 : 0);
    writer.WriteSet("cfgStoreCriteriaFlags", CStoreCriteriaFlags::kBitNamesList, criterion.GetFlags());
    writer.WriteString("cfgStoreCriteriaDirName", criterion.m_DirName);
    writer.WriteString("cfgStoreCriteriaFileName", criterion.m_FileName);
}

// Date-and-time member as "%Y-%m-%d %H:%M:%S" local time; empty for none.
std::string FormatDate(int64_t milliseconds) {
    // The -1 that m_Date uses for "no date" lands here and gives an empty cfgDate. A valid value
    // such as 1500 ms becomes 1 second, since the division truncates.
    if (milliseconds < 0) return {};
    time_t seconds = static_cast<time_t>(milliseconds / 1000);
    struct tm local {};
#ifdef _WIN32
    // localtime_s reports failure with a nonzero return and localtime_r with null; either failure
    // gives an empty string rather than a half-filled date.
    if (localtime_s(&local, &seconds) != 0) return {};
#else
    if (!localtime_r(&seconds, &local)) return {};
#endif
    char buf[32];
    // strftime returns 0 when the text does not fit; 32 bytes hold the 19 characters of a
    // four-digit-year date plus the terminator.
    if (strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local) == 0) return {};
    return buf;
}

}  // namespace

std::string StringToHex(const std::string& text) {
    // The bytes are read as unsigned, so a byte above 0x7F gives two hex digits instead of a
    // sign-extended value.
    return BytesToHex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// Members without an in-class initializer are set here; the stored-file size and retry delay take
// the class constants, used when the document omits those keys.
CScanConfiguration::CScanConfiguration()
    : m_StoredFileMaxSize(kDefaultStoredFileMaxSize),
      m_AssetNumberSource(0),
      m_ScanPriority(0),
      m_ScanOffsiteSaveRetryCount(0),
      m_ScanOffsiteSaveRetryDelay(kDefaultOffsiteRetryDelay),
      m_MaxDelaySecs(0),
      m_ScanByUsage(false) {
    m_ShortcutLocation.SetBit(0);  // Start Menu
    m_ShortcutLocation.SetBit(1);  // Desktop
    m_ShortcutProfile.SetBit(0);   // All Users
    m_ShortcutProfile.SetBit(1);   // Current User
    m_ShortcutOptions.SetBit(0);   // Scan subdirectories
}

CScanConfiguration::~CScanConfiguration() = default;

void CScanConfiguration::SetPCSaveUserName(const std::string& text) { m_PCSaveUserName = AnsiToUtf8(text, true); }
void CScanConfiguration::SetPCSavePassword(const std::string& text) { m_PCSavePassword = AnsiToUtf8(text, true); }
// Set followed by Get gives back the code-page text, except for control characters replaced on the
// way in.
std::string CScanConfiguration::GetPCSaveUserName() const { return Utf8ToAnsi(m_PCSaveUserName); }
std::string CScanConfiguration::GetPCSavePassword() const { return Utf8ToAnsi(m_PCSavePassword); }

void CScanConfiguration::RememberDeliveryCredentials() const {
    // The logins as logged (code page) and as the scan's copy holds them (UTF-8).
    CCredentialSecrets::Remember(GetPCSaveUserName(), GetPCSavePassword());
    CCredentialSecrets::Remember(m_PCSaveUserName, m_PCSavePassword);
    CCredentialSecrets::Remember(Utf8ToAnsi(m_UnixSaveUserName), Utf8ToAnsi(m_UnixSavePassword));
    CCredentialSecrets::Remember(m_UnixSaveUserName, m_UnixSavePassword);
    // A save or refill path may carry a "user:password@" login. Each path is read as held and
    // again after Utf8ToAnsi, because a log line may contain either form.
    for (const std::string* path : {&m_PCSavePath, &m_UnixSavePath, &m_RefillPath}) {
        CCredentialSecrets::RememberFrom(*path);
        CCredentialSecrets::RememberFrom(Utf8ToAnsi(*path));
    }
    // Several values, each read on its own: a URL's login read over the
    // whole line would run to a later argument's at sign. Only as the
    // program reads the line (in the code page): read as UTF-8, a double-byte
    // character's second byte would split it elsewhere.
    CCredentialSecrets::RememberFromCommandLine(m_ScannerCmdLine);
}

// Only saves that the flags ask for are checked. With none of the three flags set the result is
// true; with a flag set, its saved member must be true.
bool CScanConfiguration::AllSavesSucceeded() const {
    if (HasFlag(kCfgFlagSaveLocal) && !m_LocalSaved) return false;
    if (HasFlag(kCfgFlagSaveOffsite) && !m_OffsiteSaved) return false;
    if (HasFlag(kCfgFlagEnableDeltaScanFiles) && !m_DeltaSaved) return false;
    return true;
}

void CScanConfiguration::AddExcludedDirectory(const std::string& directory) {
    AddExcludedDirectories({directory});
}

// Walks the list backwards and inserts the collected block at the front in one move. For {A, B}
// the block is [B, A], so B ends up first and every earlier criterion follows. A trailing
// separator is dropped: "C:\Temp\" becomes "C:\Temp". A bare separator becomes empty and is
// skipped.
void CScanConfiguration::AddExcludedDirectories(const std::vector<std::string>& directories) {
    CStoreCriteriaFlags flags;
    flags.SetBit(CStoreCriterion::kDirectoryName);
    flags.SetBit(CStoreCriterion::kSubdirectories);
    std::vector<std::unique_ptr<CStoreCriterion>> added;
    for (auto it = directories.rbegin(); it != directories.rend(); ++it) {
        std::string dir = *it;
        if (EndsWithPathSeparator(dir)) dir.pop_back();
        if (dir.empty()) continue;
        // Each exclusion matches by directory name, subdirectories included (the two flag bits),
        // with an empty file name.
        added.push_back(std::make_unique<CStoreCriterion>(false, false, flags, std::string(), dir, true));
    }
    // When every entry was empty, the criteria list is neither changed nor created.
    if (added.empty()) return;
    // A document without store criteria still gets the exclusion.
    if (!m_StoreCriteria) m_StoreCriteria = std::make_unique<std::vector<std::unique_ptr<CStoreCriterion>>>();
    m_StoreCriteria->insert(m_StoreCriteria->begin(), std::make_move_iterator(added.begin()),
                            std::make_move_iterator(added.end()));
}

void CScanConfiguration::RemoveTemporaryStoreCriteria() {
    // Only entries marked temporary are removed, so criteria read from the document stay in their
    // order; a missing list stays missing.
    if (!m_StoreCriteria) return;
    std::erase_if(*m_StoreCriteria, [](const std::unique_ptr<CStoreCriterion>& c) { return c->m_Temporary; });
}

// The existing vector is reused, so the matchers from an earlier call are destroyed but the vector
// itself stays.
void CScanConfiguration::BuildStoredFileMatchers() {
    if (m_StoredFileMatchers)
        m_StoredFileMatchers->clear();
    else
        m_StoredFileMatchers = std::make_unique<std::vector<std::unique_ptr<CQSEWildCard>>>();
    for (const std::string& rule : m_StoredFiles) {
        // An empty rule has no location byte, so it is skipped. Otherwise the first byte is the
        // location code and the rest the pattern: a rule whose first byte is 254 means location 1
        // (255 - 254).
        if (rule.empty()) continue;
        auto matcher = std::make_unique<CQSEWildCard>(rule.substr(1));
        matcher->m_LocationCode = static_cast<uint8_t>(rule[0]);
        m_StoredFileMatchers->push_back(std::move(matcher));
    }
}

void CScanConfiguration::ApplyEmbeddedRule() {
    // With signatures collected the flags stay as the document set them; otherwise archive,
    // executable and version work are switched off whatever the document said.
    if (m_Flags.IsSet(kCfgFlagCollectSignatures)) return;
    m_Flags.ClearBit(kCfgFlagProcessArchives);
    m_Flags.ClearBit(kCfgFlagIdentifyExecutables);
    m_Flags.ClearBit(kCfgFlagCollectExeVersion);
}

void CScanConfiguration::WriteDocument(CTypedElementWriter& w, bool withCredentials) const {
    // The credential lambda scrambles the plain UTF-8 value and writes it as hex; without
    // credentials it writes an empty string, so the key is still present.
    auto yesNo = [&](const char* name, bool value) { w.WriteEnum(name, kListYesNo, value ? 1 : 0); };
    auto credential = [&](const char* name, const std::string& plain) {
        w.WriteString(name, withCredentials ? StringToHex(ScrambleCredential(plain)) : std::string());
    };
    // Without credentials (the scan file's copy) no "user:password@" of a URL
    // or share either, in any string; a path key is one value, so blanks in
    // its password do not end it.
    if (!withCredentials) w.MaskCredentialsInStrings();
    auto pathValue = [&](const char* name, const std::string& text) {
        w.WriteString(name, withCredentials ? text : MaskCredentialsInValue(text));
    };

    w.StartTypedElement("configurationdata", CTypedElementWriter::kShell);
    w.WriteInt32("cfgMajorVersion", m_MajorVersion);
    w.WriteInt32("cfgMinorVersion", m_MinorVersion);
    w.WriteInt32("cfgRevision", m_Revision);
    w.WriteInt32("cfgProductMajorVersion", m_ProductMajor);
    w.WriteInt32("cfgProductMinorVersion", m_ProductMinor);
    w.WriteInt32("cfgProductRevision", m_ProductRevision);
    w.WriteString("cfgProductDate", m_ProductDate);
    w.WriteString("cfgdDescription", m_Description);
    w.WriteString("cfgDate", FormatDate(m_Date));
    w.WriteEnum("cfgCreationMethod", kListCreationMethod, m_CreationMethod);
    w.WriteSet("cfgCollectData", CCollectFlags::kBitNamesList, m_CollectData);
    w.WriteSet("cfgFlags", CParamFlags::kBitNamesList, m_Flags);
    w.WriteSet("cfgHwExclude", CHardwareTests::kBitNamesList, m_HwExclude);
    w.WriteInt32("cfgStoredFileMaxSize", m_StoredFileMaxSize);
    yesNo("cfgAllowCmdLineOverride", m_AllowCmdLineOverride);
    w.WriteEnum("cfgDriveSelection", kListDriveSelection, static_cast<int32_t>(m_DriveSelection));
    w.WriteSet("cfgDriveMedia", CDriveMedia::kBitNamesList, m_DriveMedia);
    w.WriteSet("cfgDriveTypes", CDriveTypes::kBitNamesList, m_DriveTypes);
    pathValue("cfgRefillPath", m_RefillPath);
    w.WriteString("cfgDefaultScanFileName", m_DefaultScanFileName);
    pathValue("cfgPCSavePath", m_PCSavePath);
    pathValue("cfgUnixSavePath", m_UnixSavePath);
    credential("cfgPCSaveUserName", m_PCSaveUserName);
    credential("cfgPCSavePassword", m_PCSavePassword);
    credential("cfgUnixSaveUserName", m_UnixSaveUserName);
    credential("cfgUnixSavePassword", m_UnixSavePassword);
    w.WriteInt32("cfgMaxDelaySecs", m_MaxDelaySecs);
    w.WriteEnum("cfgAssetNumberSource", kListAssetNumberSource, static_cast<int32_t>(m_AssetNumberSource));
    w.WriteEnum("cfgScanPriority", kListScanPriority, static_cast<int32_t>(m_ScanPriority));
    w.WriteInt32("cfgScanOffsiteSaveRetryCount", m_ScanOffsiteSaveRetryCount);
    w.WriteInt32("cfgScanOffsiteSaveRetryDelay", static_cast<int32_t>(m_ScanOffsiteSaveRetryDelay));
    yesNo("cfgStoreByDefault", m_StoreByDefault);
    yesNo("cfgScanByShortcuts", m_ScanByShortcuts);
    yesNo("cfgScanByEnvironment", m_ScanByEnvironment);
    yesNo("cfgLimitByExtensions", m_LimitByExtensions);
    w.WriteSet("cfgShortcutLocation", CShortcutLocation::kBitNamesList, m_ShortcutLocation);
    w.WriteSet("cfgShortcutProfile", CShortcutProfile::kBitNamesList, m_ShortcutProfile);
    w.WriteSet("cfgShortcutOptions", CShortcutOptions::kBitNamesList, m_ShortcutOptions);
    w.WriteString("cfgShortcutExtensions", m_ShortcutExtensions);
    w.WriteString("cfgEnvironmentVariables", m_EnvironmentVariables);
    w.WriteEnum("cfgActionWithNoLoggedUser", kListActionWithNoLoggedUser,
                static_cast<int32_t>(m_ActionWithNoLoggedUser));
    yesNo("cfgScanByServices", m_ScanByServices);
    yesNo("cfgScanByFileAssociations", m_ScanByFileAssociations);
    yesNo("cfgScanByUsage", m_ScanByUsage);
    w.WriteSet("cfgExitScannerVMs", CVMTypes::kBitNamesList, m_ExitScannerVMs);
    // The command line holds several values, so it is masked with the command-line reader instead
    // of the default text reader, keeping one argument's login from being read across into the
    // next.
    w.WriteString("cfgScannerCmdLine", m_ScannerCmdLine, MaskCredentialsInCommandLine);
    w.WriteString("cfgOverrideIni", m_OverrideIni);

    w.StartTypedElement("cfgStoredFiles", CTypedElementWriter::kShell);
    for (const std::string& rule : m_StoredFiles) {
        if (rule.empty()) continue;
        w.StartTypedElement("cfgStoredFile", CTypedElementWriter::kShell);
        w.WriteString("cfgStoredFileName", rule.substr(1));
        // Undoes the stored form: a code byte of 254 is written as location 1.
        w.WriteEnum("cfgStoredFileLocation", kListStoredFileLocation, 255 - static_cast<uint8_t>(rule[0]));
        w.EndElement();
    }
    w.EndElement();

    w.StartTypedElement("cfgFileCriteria", CTypedElementWriter::kShell);
    // A missing criteria list still writes an empty cfgFileCriteria element, so the element is
    // always present.
    if (m_FileCriteria)
        for (const auto& criterion : *m_FileCriteria) {
            w.StartTypedElement("cfgFileCriterion", CTypedElementWriter::kShell);
            WriteFileCriterion(w, *criterion);
            w.EndElement();
        }
    w.EndElement();

    w.StartTypedElement("cfgStoreCriteria", CTypedElementWriter::kShell);
    if (m_StoreCriteria)
        for (const auto& criterion : *m_StoreCriteria) {
            w.StartTypedElement("cfgStoreCriterion", CTypedElementWriter::kShell);
            WriteStoreCriterion(w, *criterion);
            w.EndElement();
        }
    w.EndElement();

    w.StartTypedElement("cfgAssetConfiguration", CTypedElementWriter::kShell);
    for (const CAssetFieldRecord& field : m_AssetFields) {
        const char* element = CAssetFieldRecord::ElementName(field.m_Kind);
        // Fields whose kind has no element name are left out, not written as an unnamed element.
        if (!element) continue;
        w.StartTypedElement(element, CTypedElementWriter::kShell);
        field.WriteConfig(w);
        w.EndElement();
    }
    w.EndElement();
    // Closes configurationdata. Every StartTypedElement above is paired with an EndElement, which
    // the writer's open-element stack relies on.
    w.EndElement();
}
