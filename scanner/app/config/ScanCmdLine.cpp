#include "app/config/ScanCmdLine.h"

#include <cstdlib>
#include <memory>
#include <utility>

#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/msgout.h>

#include "app/config/ScanConfiguration.h"
#include "app/run/ScannerApp.h"
#include "core/CodePage.h"
#include "core/Credentials.h"
#include "core/Environment.h"
#include "core/MessageText.h"
#include "core/OSUtils.h"
#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "core/ScanThrottle.h"
#include "core/StringRepository.h"
#include "core/TextHelpers.h"

namespace {

const char kMethod[] = "CQSEScanCmdLine::Parse";
// wxLog levels the "-log:" values raise the framework's log to.
constexpr unsigned long kWxLogDebug = 6;
constexpr unsigned long kWxLogTrace = 7;
constexpr uint32_t kAssetNumberFromCommandLine = 1;

#ifdef _WIN32
const char kPathSeparator = '\\';
#else
const char kPathSeparator = '/';
#endif

constexpr int kAbsoluteForms = wxPATH_NORM_ENV_VARS | wxPATH_NORM_DOTS | wxPATH_NORM_TILDE | wxPATH_NORM_ABSOLUTE |
                               wxPATH_NORM_LONG | wxPATH_NORM_SHORTCUT;

// The one place where an option's value becomes a path: made absolute
// against the current folder, every normalisation but case, in wide text
// (which holds every name). False, and path empty, for a value that names
// no local path: it is taken as given, since the normalised form would show
// its login in a shape no mask knows ("u:pw" as "upw", "u" as a volume).
bool OptionPathWide(const std::string& value, std::wstring& path) {
    path.clear();
    if (!CQSEScanCmdLine::NamesLocalPath(value)) return false;
    path = NormalizeFileNameWide(value, kAbsoluteForms);
    return true;
}

// The same by the name the narrow file functions reach it by: a long name
// outside the code page (a short name or a variable expands to one) is kept
// by its short name; empty when it has none. A value that names no local
// path comes back as given.
std::string OptionPath(const std::string& value) {
    std::wstring path;
    if (!OptionPathWide(value, path)) return value;
    return OSReachablePath(path);
}

// A "-paths:" item as the walk reaches it: a trailing separator, the drive
// letter upper case, its "%NAME%" references expanded from the environment in
// force (the user's while the run works for one; the framework's own
// expansion reads the process's), then made absolute as above; one that
// names no local path is kept as given.
std::string ResolveScanPathItem(const std::string& given) {
    std::string path = given;
    if (!EndsWithPathSeparator(path)) path += kPathSeparator;
    if (!CQSEScanCmdLine::ListNamesLocalPaths(path)) return path;
    if (path.size() > 1 && path[1] == ':') path[0] = static_cast<char>(toupper(static_cast<unsigned char>(path[0])));
    return OSReachablePath(
        NormalizeFileNameWide(ExpandEnvironmentReferences(path), kAbsoluteForms & ~wxPATH_NORM_ENV_VARS));
}

// One item of a "-paths:" value, a ";" list, as written, and as a warning
// names it: masked by every login reading of the whole list.
struct SScanPathItem {
    std::string written;
    std::string shown;
};

// Each item is walked on its own, whatever a login reading makes of the
// list: a reading only decides what is shown. Empty items name nothing; a
// value with no ";" is one item, even when empty.
std::vector<SScanPathItem> ScanPathListItems(const std::string& given) {
    const std::vector<std::string> shown = MaskedListItems(given);
    std::vector<SScanPathItem> items;
    size_t begin = 0;
    for (const std::string& name : shown) {
        const size_t end = std::min(given.find(';', begin), given.size());
        std::string written = given.substr(begin, end - begin);
        if (!written.empty() || shown.size() == 1) items.push_back({std::move(written), name});
        begin = end + 1;
    }
    return items;
}

// Narrow texts are in the platform's path encoding (OSPathToWide); the
// framework's parser and file names work on wide text.
wxString Wide(const std::string& narrow) { return wxString(OSPathToWide(narrow)); }

std::string Narrow(const wxString& text) {
    std::string narrow;
    OSWideToPath(text.ToStdWstring(), narrow);
    return narrow;
}

// A value that names no local path is never looked up (a drive letter
// would make "u:pw@host\dir" a folder of U:), unless it is a share.
bool IsFolder(const std::string& path) {
    return CQSEScanCmdLine::MayLookUp(path) && wxFileName::DirExists(Wide(path));
}

bool IsFile(const std::string& path) {
    return CQSEScanCmdLine::MayLookUp(path) && wxFileName::FileExists(Wide(path));
}

// The local scan folder may be as long as the file system allows.
bool IsWritableFolder(const std::string& path) {
    if (!CQSEScanCmdLine::MayLookUp(path)) return false;
    const wxString folder(OSFileApiPath(path));
    return wxFileName::DirExists(folder) && wxFileName::IsDirWritable(folder);
}

// A name made only of dots and blanks (or none) is no file name of its own.
bool IsUsableFileName(const std::string& name) { return name.find_first_not_of(". ") != std::string::npos; }

// The name without its last extension, as the framework takes it from a
// path ("scan.xsf" gives "scan", ".xsf" stays).
std::string WithoutExtension(const std::string& name) {
    const size_t dot = CPathCharacters(name).FindLast('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// A scan file of this name (without extension) can be written and named
// after: the longest of its names (".xsf", ".dsf", ".log") fits, and it is
// no device, which would take the whole scan.
bool IsScanFileName(const std::string& name) {
    return IsStorableFileName(OSPathToWide(name)) && IsStorableFileName(OSPathToWide(name + ".xsf"));
}

// Room for what the saver adds to a path: the long-path prefix and the
// suffix of the partial file (".<process id>.part").
constexpr size_t kSaverPathReserve = 8 + 16;

bool FitsLongPath(const std::string& path) { return OSPathToWide(path).size() + kSaverPathReserve < kMaxLongPathLength; }

bool IsNumberArgument(const std::string& text, long& value) {
    char* end = nullptr;
    value = strtol(text.c_str(), &end, 10);
    return !text.empty() && end && *end == '\0';
}

// An unsigned 32-bit decimal number; false for anything else.
bool ParseU32(const std::string& text, uint32_t& value) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    unsigned long long v = strtoull(text.c_str(), &end, 10);
    if (!end || *end != '\0' || v > UINT32_MAX) return false;
    value = static_cast<uint32_t>(v);
    return true;
}

std::string Caption(const CQSEScanCmdLine::SwitchRow& row) {
    if (row.definitionId == -1) return GetMessageText(row.messageId);
    if (row.definitionId > 0) {
        const std::string& text = g_StringRepository.GetString(row.definitionId);
        if (!text.empty()) return text;
        return row.messageId;  // the definitions are not loaded: the known caption
    }
    return {};
}

// The parser's own error texts go to the console through the logger (never a
// message box, and nothing in appliance mode) while it runs.
class CParserOutput : public wxMessageOutput {
public:
    explicit CParserOutput(bool quiet) : m_Quiet(quiet), m_Previous(wxMessageOutput::Set(this)) {}
    ~CParserOutput() override { wxMessageOutput::Set(m_Previous); }
    void Output(const wxString& text) override {
        if (!m_Quiet) LogConsoleOnly("%s", text.utf8_string().c_str());
    }

private:
    bool m_Quiet;
    wxMessageOutput* m_Previous;
};

}  // namespace

const std::vector<CQSEScanCmdLine::SwitchRow>& CQSEScanCmdLine::SwitchTable() {
    static const std::vector<SwitchRow> rows = {
        {10, 0, -1, "msg_scn_cmdline_bios"}, {10, 29, 0, nullptr}, {10, 30, 0, nullptr}, {10, 30, 0, nullptr},
        {10, 31, 0, nullptr}, {11, 29, 0x1006, "BIOS Extension"}, {12, 30, 0x1448, "SMBIOS Information"},
        {13, 31, 0x15F6, "Keston Asset Tag"}, {14, 1, 0x10C0, "Plug and Play Version"},
        {30, 2, -1, "msg_scn_cmdline_video"}, {31, 39, 0x13DA, "Monitors"}, {40, 3, -1, "msg_scn_cmdline_port"},
        {41, 28, 0, nullptr}, {50, 4, -1, "msg_scn_cmdline_mouse"}, {60, 8, -1, "msg_scn_cmdline_disk"},
        {61, 19, 0, nullptr}, {62, 51, -1, "msg_scn_cmdline_disklocalUSB"}, {70, 10, -1, "msg_scn_cmdline_memory"},
        {71, 20, 0, nullptr}, {72, 23, 0x13B0, "Swap Files"}, {80, 6, -1, "msg_scn_cmdline_cpu"},
        {80, 7, 0, nullptr}, {81, 7, 0, nullptr}, {82, 18, 0, nullptr}, {90, 9, -1, "msg_scn_cmdline_os"},
        {91, 43, -1, "msg_hwd_GetDeviceDriverFiles"}, {92, 44, -1, "msg_hwd_GetClusterData"},
        {93, 45, -1, "msg_hwd_GetServices"}, {94, 46, -1, "msg_hwd_GetVMData"},
        {95, 47, -1, "msg_scn_cmdline_profiles"}, {96, 48, -1, "msg_scn_cmdline_instapps"},
        {97, 49, -1, "msg_scn_hwd_containers"}, {98, 50, -1, "msg_scn_cmdline_instappswmi"},
        {99, 52, -1, "msg_scn_cmdline_instappsfiledata"}, {100, 11, -1, "msg_scn_cmdline_scsi"},
        {101, 34, 0x143A, "Devices"}, {102, 41, -1, "msg_hws_SCSISerialNo"}, {110, 12, -1, "msg_scn_cmdline_network"},
        {110, 24, 0, nullptr}, {110, 25, 0, nullptr}, {110, 26, 0, nullptr}, {110, 27, 0, nullptr},
        {111, 24, 0x13F3, "TCP/IP data"}, {112, 25, 0x13F1, "IPX data"}, {113, 26, 0x13F2, "Netbios Data"},
        {114, 27, 0x13E8, "Network Shares"}, {120, 13, -1, "msg_scn_cmdline_bus"}, {120, 14, 0, nullptr},
        {120, 15, 0, nullptr}, {120, 17, 0, nullptr}, {120, 16, 0, nullptr}, {120, 35, 0, nullptr},
        {121, 14, -1, "msg_hws_CardPCI"}, {122, 15, -1, "msg_hws_CardPCMCIA"}, {123, 17, -1, "msg_hws_CardMCA"},
        {124, 16, -1, "msg_hws_CardEISA"}, {125, 35, -1, "msg_hws_CardISAPnP"}, {126, 40, -1, "msg_scn_cmdline_usb"},
        {130, 21, 0x143F, "Peripherals"}, {901, 53, -1, "msg_scn_cmdline_instsoftidtags"},
    };
    return rows;
}

CQSEScanCmdLine::CQSEScanCmdLine(std::vector<std::string> args) : m_Args(std::move(args)) {
    for (size_t i = 1; i < m_Args.size(); ++i) {
        const std::string& a = m_Args[i];
        if (a.size() == 10 && a[0] == '-' && Wide(a.substr(1)).IsSameAs("appliance", false)) {
            m_Appliance = true;
            break;
        }
    }
}

int32_t CQSEScanCmdLine::Parse() {
    CScannerApp* app = GetScannerApp();
    return Parse(app ? app->m_Config.get() : nullptr);
}

std::vector<std::string> CQSEScanCmdLine::PreExtract(std::vector<std::string> list) {
    std::vector<std::string> rest;
    for (size_t i = 0; i < list.size(); ++i) {
        const std::string& a = list[i];
        bool incl = a.compare(0, 6, "-incl:") == 0;
        if (i > 0 && (incl || a.compare(0, 6, "-excl:") == 0)) {
            long number = 0;
            if (IsNumberArgument(a.substr(6), number))
                for (const SwitchRow& row : SwitchTable())
                    if (row.number == number) (incl ? m_TestsOn : m_TestsOff).SetBit(static_cast<int32_t>(row.bit));
            continue;
        }
        if (i > 0 && a.compare(0, 7, "-paths:") == 0) {
            // Resolved where the walk reaches it: the user's variables and
            // drives are not there yet.
            m_ScanPathItems.push_back(a.substr(7));
            continue;
        }
        rest.push_back(a);
    }
    return rest;
}

int32_t CQSEScanCmdLine::Parse(CScanConfiguration* config) {
    m_ProgramName = m_Args.empty() ? std::string() : m_Args[0];
    m_ResultCode = 0;
    if (RefuseUnrepresentableArgs()) return -1;

    std::vector<std::string> list = m_Args;
    if (list.empty()) list.push_back(std::string());
    if (config && !config->m_ScannerCmdLine.empty()) {
        wxArrayString extra = wxCmdLineParser::ConvertStringToArgs(Wide(config->m_ScannerCmdLine), wxCMD_LINE_SPLIT_DOS);
        for (const wxString& a : extra) {
            list.push_back(Narrow(a));
            CCredentialSecrets::RememberFrom(list.back());
        }
    }
    list = PreExtract(std::move(list));

    const bool scanFileOption = config && config->m_AssetNumberSource == kAssetNumberFromCommandLine;
    wxCmdLineParser parser;
    parser.SetSwitchChars("-/");
    auto option = [&](const char* name, wxCmdLineParamType type = wxCMD_LINE_VAL_STRING) {
        parser.AddOption(name, wxEmptyString, wxEmptyString, type, wxCMD_LINE_NEEDS_SEPARATOR);
    };
    for (const char* help : {"?", "h", "H"})
        parser.AddSwitch(help, wxEmptyString, wxEmptyString, wxCMD_LINE_OPTION_HELP);
    parser.AddSwitch("force");
    parser.AddSwitch("appliance");
    option("scandays", wxCMD_LINE_VAL_NUMBER);
    option("scandayofweek", wxCMD_LINE_VAL_NUMBER);
    option("r");
    option("cfg");
    option("prmscan");
    option("restrict");
    option("log");
    // Taken as text so that the whole unsigned 32-bit range fits.
    option("oldscanid");
    option("oldscansize");
    option("scripts");
    parser.AddSwitch("many");
    parser.AddSwitch("fast");
    parser.AddSwitch("showdirs");
    option("lockfile");
    option("mac");
    parser.AddSwitch("outdbgstr");
    option("l");
    parser.AddSwitch("v");
    option("t");
    option("cert");
    option(scanFileOption ? "o" : "p");

    std::vector<std::wstring> wideList;
    for (const std::string& a : list) wideList.push_back(OSPathToWide(a));
    std::vector<wchar_t*> argv;
    for (std::wstring& a : wideList) argv.push_back(a.data());
    parser.SetCmdLine(static_cast<int>(argv.size()), argv.data());
    int parsed = 0;
    wxString text;
    uint32_t oldScanId = 0, oldScanSize = 0;
    {
        CParserOutput output(m_Appliance);
        parsed = parser.Parse(false);
        const std::pair<const char*, uint32_t*> numbers[] = {{"oldscanid", &oldScanId}, {"oldscansize", &oldScanSize}};
        for (const auto& [name, target] : numbers) {
            if (parsed == 0 && parser.Found(name, &text) && !ParseU32(Narrow(text), *target)) {
                output.Output(wxString::Format("'%s' is not a correct numeric value for option '%s'.", text, name));
                parsed = 1;
            }
        }
    }
    if (parsed != 0) {
        m_ResultCode = parsed;
        if (!m_Appliance) LogConsoleOnly("%s", BuildUsageText(config).c_str());
        return 3;
    }

    m_Force = parser.Found("force");
    m_LockWanted = !parser.Found("many");
    m_ShowDirs = parser.Found("showdirs");
    m_OutDbgStr = parser.Found("outdbgstr");
    if (parser.Found("fast")) {
        if (config) config->m_ScanPriority = 0;
        CScanThrottle::Init(0, true);
    }
    if (config) {
        config->m_HwExcludeCmdLine = m_TestsOff;
        config->m_HwExclude -= m_TestsOn;
    }
    long number = 0;
    m_ScanDayOfWeek = -1;
    if (parser.Found("scandayofweek", &number)) {
        // 0 (Sunday) to 6: any other day never comes, and every run would stop.
        if (number >= 0 && number <= 6)
            m_ScanDayOfWeek = static_cast<int32_t>(number);
        else
            InvalidValue("scandayofweek", std::to_string(number));
    }
    m_ScanDays = parser.Found("scandays", &number) ? static_cast<int32_t>(number) : 0;
    m_OldScanId = oldScanId;
    m_OldScanSize = oldScanSize;
    m_LockName = parser.Found("lockfile", &text) ? Narrow(text) : "ScnShMem";
    m_Mac = parser.Found("mac", &text) ? Narrow(text) : std::string();

    if (parser.Found("log", &text) && text != "off") {
        if (text == "debug") {
            SetLogLevel(kScanLogDebug);
            wxLog::SetLogLevel(kWxLogDebug);
        } else if (text == "trace") {
            SetLogLevel(kScanLogTrace);
            wxLog::SetLogLevel(kWxLogTrace);
        } else {
            LogMsgError("msg_scn_err_unknown_log_level_s", Narrow(text).c_str());
            return -1;
        }
    }

    m_RefillPath = parser.Found("r", &text) ? Narrow(text) : std::string();
    // One without a name here stays as given, and is reported as not found.
    if (!m_RefillPath.empty()) {
        if (const std::string absolute = OptionPath(m_RefillPath); !absolute.empty()) m_RefillPath = absolute;
    }
    // A path given but lost on the way is invalid: an empty path would mean
    // the current folder, which may be anything (a service's is System32).
    auto absoluteOrEmpty = [&](const char* name) {
        if (!parser.Found(name, &text) || text.empty()) return std::string();
        std::string path = OptionPath(Narrow(text));
        if (path.empty()) InvalidValue(name, Narrow(text));
        return path;
    };
    m_CertificateFile = absoluteOrEmpty("cert");
    if (parser.Found(scanFileOption ? "o" : "p", &text)) TakeOffsite(Narrow(text), scanFileOption, config);

    if (parser.Found("restrict", &text)) {
        wxArrayString items = wxSplit(text, ',', '\0');
        for (const wxString& item : items) {
            if (item == "StoredFiles") {
                LogMessage("StoredFiles feature has been restricted.");
                m_StoredFilesRestricted = true;
            } else {
                // What the operator meant to restrict would be collected.
                LogError("%s: Can not recognize -restrict option \"%s\".", kMethod, Narrow(item).c_str());
                m_ResultCode = -1;
            }
        }
    }
    m_ParameterFile = absoluteOrEmpty("prmscan");
    m_ConfigFile = absoluteOrEmpty("cfg");
    m_ScriptsFolder = absoluteOrEmpty("scripts");

    m_LocalScanFolder.clear();
    m_LocalScanFileName = "local$";
    if (parser.Found("l", &text)) TakeLocalScanFile(Narrow(text));
    m_Visible = parser.Found("v");
    m_TempFolder.clear();
    if (parser.Found("t", &text) && !text.empty()) TakeTempFolder(Narrow(text));

    if (m_ResultCode != 0) return 0;  // an invalid value: the field carries -1
    return CheckPaths(config);
}

bool CQSEScanCmdLine::NamesLocalPath(const std::string& value) { return !HoldsLogin(value); }

bool CQSEScanCmdLine::ListNamesLocalPaths(const std::string& list) { return !ListHoldsLogin(list); }

bool CQSEScanCmdLine::MayLookUp(const std::string& value) {
    const bool share = value.size() > 1 && IsPathSeparator(value[0]) && IsPathSeparator(value[1]);
    return share || NamesLocalPath(value);
}

void CQSEScanCmdLine::TakeLocalScanFile(const std::string& value) {
    std::wstring absolute;
    std::string fullName;
    if (!OptionPathWide(value, absolute)) {
        // Folder and name as given: the framework would read the user name
        // as a volume and drop the login's colon. The folder is reported
        // missing, or, without one, the name is refused.
        const size_t separator = FindLastPathSeparator(value);
        fullName = separator == std::string::npos ? value : value.substr(separator + 1);
        if (separator != std::string::npos) m_LocalScanFolder = value.substr(0, separator);
        m_LocalScanFileName = WithoutExtension(fullName);
    } else {
        const wxFileName name(Wide(value));
        fullName = Narrow(name.GetFullName());
        if (name.GetDirCount() > 0 || name.HasVolume() || name.IsAbsolute()) {
            const wxFileName path(Wide(OSReachablePath(absolute)));
            m_LocalScanFolder = Narrow(path.GetPath(wxPATH_GET_VOLUME));
            m_LocalScanFileName = Narrow(path.GetName());
        } else {
            m_LocalScanFileName = Narrow(name.GetName());
        }
    }
    // Without a name the scan would be saved as ".xsf"; ".", ".." and
    // blanks name no file of their own (".xsf", "..xsf", " .xsf"). A
    // name the system refuses would fail only once the scan is done.
    const std::string longest = m_LocalScanFolder + kPathSeparator + m_LocalScanFileName + ".xsf";
    if (!IsUsableFileName(m_LocalScanFileName) || !IsUsableFileName(fullName) ||
        !IsScanFileName(m_LocalScanFileName) || !FitsLongPath(longest)) {
        m_LocalScanFolder.clear();
        m_LocalScanFileName = "local$";
        InvalidValue("l", value);
    }
}

void CQSEScanCmdLine::InvalidValue(const char* option, const std::string& value) {
    LogMsgError("msg_scn_err_inv_value_for_param_ss", (std::string("-") + option).c_str(),
                value.c_str());
    m_ResultCode = -1;
}

// The folder named is the one used, or none: it never gives way to another.
// One too long for the temporary-name call is refused now, not after the
// hardware detection; one that names no usable folder, whatever its name, is
// reported with the other paths and fails where it is first used.
void CQSEScanCmdLine::TakeTempFolder(const std::string& value) {
    std::wstring wanted;
    std::string folder;
    if (!OptionPathWide(value, wanted)) {
        // Kept as given: reported missing, and no temporary file is made in it.
        folder = value;
        if (!EndsWithPathSeparator(folder)) folder += kPathSeparator;
        m_TempFolder = folder;
        return;
    }
    const ETempFolderFault fault = OSCheckTempFolder(wanted, folder);
    if (fault == ETempFolderFault::kTooLong) {
        InvalidValue("t", value);
        return;
    }
    if (folder.empty()) OSWideToPath(wanted, folder);  // as given, or its lossy form
    if (!folder.empty() && !EndsWithPathSeparator(folder)) folder += kPathSeparator;
    m_TempFolder = folder;
}

bool CQSEScanCmdLine::RefuseUnrepresentableArgs() {
    for (const std::string& arg : m_Unrepresentable) {
        LogError("%s: \"%s\" holds characters that the active code page %u cannot represent", kMethod, arg.c_str(),
                 static_cast<unsigned>(PlatformActiveCodePage()));
        const size_t separator = arg.find_first_of(":=");
        if (separator != std::string::npos)
            LogMsgError("msg_scn_err_inv_value_for_param_ss", arg.substr(0, separator).c_str(),
                        arg.substr(separator + 1).c_str());
    }
    if (m_Unrepresentable.empty()) return false;
    m_ResultCode = -1;
    return true;
}

void CQSEScanCmdLine::TakeOffsite(const std::string& given, bool scanFileOption, CScanConfiguration* config) {
    // A quoted URL, or one after a blank, is a URL all the same.
    const std::string value = TrimToUrl(given);
    if (!scanFileOption) {
        if (value.empty()) return;
        m_OffsitePath = IsUrl(value) ? value : OptionPath(value);
        if (m_OffsitePath.empty()) m_OffsitePath = value;  // reported as not found
        return;
    }
    if (!IsUrl(value)) {
        const size_t separator = FindLastPathSeparator(value);
        if (separator == std::string::npos) {
            m_ScanFileName = value;
        } else if (!NamesLocalPath(value)) {
            // Never a path: the folder as given, so that it shows no login
            // in a shape the masks do not know.
            m_ScanFileName = value.substr(separator + 1);
            m_OffsitePath = value.substr(0, separator);
        } else {
            wxFileName name(Wide(OptionPath(value)));
            m_ScanFileName = Narrow(name.GetFullName());
            m_OffsitePath = Narrow(name.GetPath(wxPATH_GET_VOLUME));
        }
        // The scan file's name as it is, or with an extension added.
        if (!IsScanFileName(m_ScanFileName)) InvalidValue("o", value);
        return;
    }
    // A URL: credentials go to the configuration and leave the URL, which
    // is never logged with them. One whose login cannot be taken safely is
    // refused before anything is sent.
    const CDestination url(value);
    if (!url.CanBeSent()) {
        InvalidValue("o", value);
        return;
    }
    if (url.HasUserInfo() && config) {
        config->SetPCSaveUserName(url.User());
        config->SetPCSavePassword(url.Password());
    }
    // The file name follows the last "/" of the path; a URL without a path
    // names none, and the scan's own name is taken.
    const std::string plain = url.WithoutCredentials();
    const size_t path = plain.find('/', plain.find("://") + 3);
    const size_t slash = plain.rfind('/');
    m_ScanFileName = path == std::string::npos ? std::string() : plain.substr(slash + 1);
    m_OffsitePath = path == std::string::npos ? plain : plain.substr(0, slash);
}

int32_t CQSEScanCmdLine::CheckPaths(CScanConfiguration* config) {
    int32_t rc = 0;
    std::string missing;
    if (!m_RefillPath.empty()) {
        if (IsFolder(m_RefillPath)) {
            if (config) config->m_RefillPath = m_RefillPath;
        } else {
            missing = m_RefillPath;
        }
    }
    if (!m_ParameterFile.empty() && !IsFile(m_ParameterFile)) missing = m_ParameterFile;
    if (!m_ScriptsFolder.empty() && !IsFolder(m_ScriptsFolder)) missing = m_ScriptsFolder;
    if (!m_OffsitePath.empty() && !IsUrl(m_OffsitePath) && !IsFolder(m_OffsitePath)) missing = m_OffsitePath;
    if (!m_LocalScanFolder.empty() && !IsWritableFolder(m_LocalScanFolder)) {
        missing = m_LocalScanFolder;
        rc = -1;
    }
    if (!m_TempFolder.empty() && !IsFolder(m_TempFolder)) missing = m_TempFolder;
    if (!missing.empty()) LogMsgError("msg_scn_err_file_not_found_s", missing.c_str());
    return rc;
}

// A list of folders none of which exists would walk nothing and still report
// a complete scan. Device names ("NUL", "CON") and files are no folders: the
// walk would take them for folders of their own.
int32_t CQSEScanCmdLine::CheckScanPaths() {
    if (m_ScanPathItems.empty()) return 0;
    // Each folder to look up, and the item (by its place in items) it is of.
    std::vector<std::pair<std::string, size_t>> paths;
    std::vector<SScanPathItem> items;
    std::string shownValues;
    for (const std::string& given : m_ScanPathItems) {
        if (!shownValues.empty()) shownValues += ';';
        shownValues += MaskedList(given);
        // Each item of a list is a value of its own: what one holds (a login,
        // an at sign) never keeps another from being resolved.
        for (SScanPathItem& item : ScanPathListItems(given)) {
            const std::string path = ResolveScanPathItem(item.written);
            if (path.empty()) {
                // Never the current folder in place of a path that got lost.
                InvalidValue("paths", MaskedList(given));
                return -1;
            }
            // A variable may name a list; an item kept with its login is one
            // value.
            std::string list = path, piece;
            if (!ListNamesLocalPaths(path))
                paths.emplace_back(path, items.size());
            else
                while (CutToken(list, piece, ';')) paths.emplace_back(piece, items.size());
            items.push_back(std::move(item));
        }
    }
    std::string folders;
    m_ScanPaths.clear();
    std::vector<bool> warned(items.size(), false);
    for (const auto& [path, item] : paths) {
        if (path.empty()) continue;
        if (IsFolder(path)) {
            if (!folders.empty()) folders += ';';
            folders += path;
        } else if (!warned[item]) {
            // Named as written, never as resolved: no mask of the written
            // value reaches a password made absolute.
            warned[item] = true;
            LogMsgWarning("msg_scn_err_file_not_found_s", items[item].shown.c_str());
        }
    }
    if (folders.empty()) {
        InvalidValue("paths", shownValues);
        return -1;
    }
    m_ScanPaths = folders;
    return 0;
}

std::string CQSEScanCmdLine::BuildUsageText(const CScanConfiguration* config) const {
    const bool scanFileOption = config && config->m_AssetNumberSource == kAssetNumberFromCommandLine;
    std::string program = Narrow(wxFileName(Wide(m_ProgramName)).GetFullName());
    std::string t = "\n" + GetMessageText("msg_scn_cmdline_usage") + ": " + program +
                    " [-?|h|H] [-force] [-incl:<>]* [-excl:<>]* [-scandays:<>] [-scandayofweek:<>] [-r:<>]";
    t += scanFileOption ? " [-o:<>]" : " [-p:<>]";
    t += " [-cert:<>] [-paths:<>]* [-cfg:<>] [-log:<>] [-scripts:<>] [-l:<>] [-v] [-t:<>]\n\n";
    auto line = [&](const char* head, const char* id) { t += std::string(head) + GetMessageText(id) + "\n"; };
    line("-?               : ", "msg_scn_cmdline_showhelp");
    line("-force           : ", "msg_scn_cmdline_forceoffsfsf");
    line("-incl            : ", "msg_scn_cmdline_en_hw");
    line("-excl            : ", "msg_scn_cmdline_dis_hw");
    line("-scandays        : ", "msg_scn_cmdline_scandays");
    line("-scandayofweek   : ", "msg_scn_cmdline_scandayofweek");
    line("-r               : ", "msg_scn_cmdline_refillpath");
    if (scanFileOption)
        line("-o               : ", "msg_scn_cmdline_fsfname");
    else
        line("-p               : ", "msg_scn_cmdline_offsitepath");
    line("-cert            : ", "msg_scn_cmdline_certpath");
    line("-paths           : ", "msg_scn_cmdline_path");
    line("-cfg             : ", "msg_scn_cmdline_cfg");
    line("-log             : ", "msg_scn_cmdline_log");
    line("-scripts         : ", "msg_scn_cmdline_scripts");
    line("-l               : ", "msg_scn_cmdline_localscanfilename");
    line("-v               : ", "msg_scn_cmdline_visible");
    line("-t               : ", "msg_scn_cmdline_temppath");
    t += "\n" + GetMessageText("msg_scn_cmdline_displayswitches") + "\n\n";
    char number[16];
    for (const SwitchRow& row : SwitchTable()) {
        std::string caption = Caption(row);
        if (caption.empty()) continue;
        snprintf(number, sizeof number, " %3u : ", static_cast<unsigned>(row.number));
        t += number + caption + "\n";
    }
    return t;
}
