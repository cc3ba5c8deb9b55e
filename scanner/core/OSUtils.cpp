/*
 * Gathers portable operating-system helpers: console interrupts, number and version formatting,
 * file-name normalization, temporary-folder checks and probes, command execution with an
 * installable hook, reverse-DNS names, and file attributes and identity. Path attributes, new-file
 * creation, short path names and the hardware-test check go through global function pointers that
 * other code can replace. The console callback and the command hook sit in atomics. The block at
 * the end is the platform half outside Windows, where system folders, memory status, DNS and
 * command execution answer empty or failed.
 */
#include "core/OSUtils.h"

#include <atomic>
#include <chrono>
#include <cctype>
#include <cmath>
#include <csignal>
#include <filesystem>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <wx/filename.h>
#include <wx/utils.h>

#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "core/TempFileList.h"
#include "core/TextHelpers.h"

// Per-platform halves of the functions below.
void PlatformInstallConsoleHandler();

namespace {

// Loaded afresh on each use, so a callback stored later takes effect at the next event.
std::atomic<OSInterruptCallback> g_InterruptCallback{nullptr};
std::atomic<OSExecCommandHook> g_ExecCommandHook{nullptr};

bool ParseHexGroup(const std::string& s, uint16_t& value) {
    // Accepts one to four hex digits in either case, so an empty group or five digits fail.
    if (s.empty() || s.size() > 4) return false;
    uint32_t v = 0;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        v = (v << 4) | static_cast<uint32_t>(d);
    }
    value = static_cast<uint16_t>(v);
    return true;
}

bool ParseDottedQuad(const std::string& s, uint8_t out[4]) {
    size_t pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= s.size() || s[pos] != '.') return false;
            ++pos;
        }
        size_t start = pos;
        uint32_t v = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < 3) v = v * 10 + (s[pos++] - '0');
        if (pos == start || v > 255) return false;
        out[part] = static_cast<uint8_t>(v);
    }
    return pos == s.size();
}

// Parses one side of "::" into 16-bit groups; a dotted IPv4 tail is allowed
// when tailAllowed.
bool ParseGroups(const std::string& s, bool tailAllowed, std::vector<uint16_t>& groups) {
    // An empty side, such as the text before the colons in "::1", adds no groups.
    if (s.empty()) return true;
    size_t start = 0;
    while (true) {
        size_t colon = s.find(':', start);
        std::string g = s.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (colon == std::string::npos && tailAllowed && g.find('.') != std::string::npos) {
            uint8_t quad[4];
            if (!ParseDottedQuad(g, quad)) return false;
            groups.push_back(static_cast<uint16_t>(quad[0] << 8 | quad[1]));
            groups.push_back(static_cast<uint16_t>(quad[2] << 8 | quad[3]));
            return true;
        }
        uint16_t v;
        // An empty group from a stray colon fails here.
        if (!ParseHexGroup(g, v)) return false;
        groups.push_back(v);
        if (colon == std::string::npos) return true;
        start = colon + 1;
    }
}

}  // namespace

// ---- console ----

void OSInstallConsoleHandler(OSInterruptCallback callback) {
    g_InterruptCallback.store(callback);
    // SIGFPE is ignored for the whole process once this is called.
    std::signal(SIGFPE, SIG_IGN);
    PlatformInstallConsoleHandler();
}

bool OSHandleConsoleEvent(uint32_t event) {
    switch (event) {
        case 0:  // Ctrl-C
        case 1:  // Ctrl-Break
        case 2:  // close
        case 6:  // shutdown
            // Each of the four listed events passes 2 to the callback. The function returns false
            // for every event.
            if (OSInterruptCallback cb = g_InterruptCallback.load()) cb(2);
            break;
        default:
            break;
    }
    return false;
}

// ---- usb disks ----

HardwareTestExcludedFn g_pfnIsHardwareTestExcluded = nullptr;

bool IsLocalUsbDiskScanEnabled() {
    // Without an installed check, scanning stays enabled.
    if (!g_pfnIsHardwareTestExcluded) return true;
    return !g_pfnIsHardwareTestExcluded(51);
}

// ---- numbers and texts ----

double RoundHalfAwayFromZero(double x) {
    // Example: 2.5 gives 3 and 2.4 gives 2, while -2.5 gives -3 and -2.4 gives -2.
    if (x == 0.0) return 0.0;
    if (x > 0) return (std::floor(x) + 0.5 <= x) ? std::ceil(x) : std::floor(x);
    // Mirror of the positive rule: only a fraction of .5 or more moves away from zero.
    return (std::ceil(x) - 0.5 >= x) ? std::floor(x) : std::ceil(x);
}

std::string FormatVersionNumber(uint32_t major, uint32_t minor, int32_t mode) {
    // Version 0.0 gives an empty text. Mode 0 pads the minor to two digits (5, 3 gives "5.03"),
    // mode 1 does not ("5.3"), and any other mode gives the major alone ("5").
    if (major == 0 && minor == 0) return {};
    std::string s = Format("%lu", static_cast<unsigned long>(major));
    if (mode == 0) s += Format(".%02lu", static_cast<unsigned long>(minor));
    else if (mode == 1) s += Format(".%lu", static_cast<unsigned long>(minor));
    return s;
}

std::wstring NormalizeFileNameWide(const std::string& name, int flags, const std::string& cwd, int format) {
    const wxPathFormat fmt = static_cast<wxPathFormat>(format);
    wxFileName fn(wxString(OSPathToWide(name)), fmt);
    // Only "~name" is checked, and plain "~" keeps the tilde flag.
    if (flags & wxPATH_NORM_TILDE) {
        const wxArrayString& dirs = fn.GetDirs();
        if (!dirs.empty() && dirs[0].length() > 1 && dirs[0][0] == '~' &&
            wxGetUserHome(dirs[0].substr(1)).empty())
            flags &= ~wxPATH_NORM_TILDE;  // unknown user: keep "~user" as written
    }
    fn.Normalize(flags, wxString(OSPathToWide(cwd)), fmt);
    return fn.GetFullPath(fmt).ToStdWstring();
}

std::string NormalizeFileName(const std::string& name, int flags, const std::string& cwd, int format) {
    std::string path;
    // The conversion result is ignored, so a failed conversion yields whatever path holds.
    OSWideToPath(NormalizeFileNameWide(name, flags, cwd, format), path);
    return path;
}

ShortPathFn g_pfnShortPathName = OSShortPathName;

std::string OSReachablePath(const std::wstring& path) {
    std::string narrow;
    if (OSWideToPath(path, narrow)) return narrow;
    // Used only when the narrow form fails; outside Windows OSWideToPath always succeeds.
    const std::wstring shortPath = g_pfnShortPathName(path);
    if (!shortPath.empty() && OSWideToPath(shortPath, narrow)) return narrow;
    return std::string();
}

ETempFolderFault OSCheckTempFolder(const std::wstring& wanted, std::string& folder) {
    folder.clear();
    // The call takes the folder without its trailing separator; a root keeps it.
    auto isSeparator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
    std::wstring bare = wanted;
    while (bare.size() > 1 && isSeparator(bare.back()) && bare[bare.size() - 2] != L':') bare.pop_back();
    // Checks run in this order and the first failure decides the fault. folder is empty on every
    // failure and ends with one separator on success.
    if (bare.empty()) return ETempFolderFault::kMissing;
    if (bare.size() > kMaxTempFolderLength) return ETempFolderFault::kTooLong;
    SPathAttributes attributes;
    if (!g_pfnPathAttributes(bare, attributes)) return ETempFolderFault::kMissing;
    if (!attributes.isDirectory) return ETempFolderFault::kNotAFolder;
    folder = OSReachablePath(bare);
    if (folder.empty()) return ETempFolderFault::kNoCodePageName;
    if (!EndsWithPathSeparator(folder)) folder += static_cast<char>(wxFILE_SEP_PATH);
    // A folder the account may not write (TEMP set for another account, a
    // read-only share) takes no temporary file either.
    if (OSProbeNewFile(folder, "sct").empty()) {
        folder.clear();
        return ETempFolderFault::kNotWritable;
    }
    return ETempFolderFault::kNone;
}

const char* TempFolderFaultText(ETempFolderFault fault) {
    switch (fault) {
        case ETempFolderFault::kNone: return "can take temporary files";
        case ETempFolderFault::kMissing: return "does not exist";
        case ETempFolderFault::kNotAFolder: return "is not a folder";
        case ETempFolderFault::kTooLong: return "is too long for temporary file names";
        case ETempFolderFault::kNoCodePageName: return "has no name in the active code page";
        case ETempFolderFault::kNotWritable: return "cannot be written to";
    }
    // Reached only for a value outside the listed enumerators.
    return "cannot be used";
}

std::string OSGetTempFolder(std::string* warning) {
    if (warning) warning->clear();
    const std::wstring wanted = wxFileName::GetTempDir().ToStdWstring();
    std::string folder;
    const ETempFolderFault fault = OSCheckTempFolder(wanted, folder);
    if (fault == ETempFolderFault::kNone) return folder;
    // The fallback folder itself is not checked. Outside Windows the directory is empty, so the
    // result is empty too.
    const std::string windows = WinGetWindowsDirectory(true);
    if (windows.empty()) return std::string();
    folder = windows + "Temp" + static_cast<char>(wxFILE_SEP_PATH);
    if (warning) {
        // Example warning: "the temporary folder X does not exist; temporary files go to Y".
        std::string lossy;
        OSWideToPath(wanted, lossy);
        *warning = "the temporary folder " + lossy + " " + TempFolderFaultText(fault) + "; temporary files go to " +
                   folder;
    }
    return folder;
}

// ---- commands ----

int32_t OSSetExecCommandHook(OSExecCommandHook hook, OSExecCommandHook* previous) {
    // exchange swaps atomically, so previous receives exactly the hook that was replaced. The
    // result is always 0.
    OSExecCommandHook old = g_ExecCommandHook.exchange(hook);
    if (previous) *previous = old;
    return 0;
}

OSExecCommandHook OSGetExecCommandHook() { return g_ExecCommandHook.load(); }

std::vector<std::string> SplitOutputLines(const std::string& output) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i <= output.size(); ++i) {
        if (i == output.size() || output[i] == '\r' || output[i] == '\n') {
            // CR and LF each end a line, and empty pieces are dropped: "a" CR LF "b" LF gives "a"
            // and "b".
            if (i > start) lines.push_back(output.substr(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

int32_t OSExecCommandLines(const std::string& command, const std::string& arguments,
                           std::vector<std::string>& lines, bool notify, int32_t /*extra*/) {
    std::string output;
    const int32_t rc = OSExecCommand(command, arguments, output, true, notify);
    // lines is replaced only when rc is 0 and otherwise keeps its old contents.
    if (rc == 0) lines = SplitOutputLines(output);
    return rc;
}

// ---- DNS ----

bool ParseIPv6Address(const std::string& text, uint8_t (&bytes)[16]) {
    std::vector<uint16_t> head, tail;
    const size_t dbl = text.find("::");
    if (dbl != std::string::npos) {
        // A second "::", as in "1::2::3", fails.
        if (text.find("::", dbl + 1) != std::string::npos) return false;
        if (!ParseGroups(text.substr(0, dbl), false, head) || !ParseGroups(text.substr(dbl + 2), true, tail))
            return false;
        // "::" must stand for at least one zero group, so eight explicit groups around it fail.
        if (head.size() + tail.size() > 7) return false;
    } else {
        // Without "::" exactly eight groups are needed, and a dotted tail counts as two.
        if (!ParseGroups(text, true, head) || head.size() != 8) return false;
    }
    std::vector<uint16_t> all = head;
    // Zero-fills between head and tail: "fe80::1" gives head {0xfe80}, tail {1} and six zero
    // groups between them.
    all.resize(8 - tail.size(), 0);
    all.insert(all.end(), tail.begin(), tail.end());
    for (int i = 0; i < 8; ++i) {
        // Each group is stored high byte first.
        bytes[2 * i] = static_cast<uint8_t>(all[i] >> 8);
        bytes[2 * i + 1] = static_cast<uint8_t>(all[i] & 0xFF);
    }
    return true;
}

std::string OSReverseIPAddress(const std::string& ip) {
    std::string out;
    if (ip.find(':') != std::string::npos) {
        uint8_t bytes[16];
        if (!ParseIPv6Address(ip, bytes)) {
            LogDebug("%s: Unable to convert the IP address %s to binary representation, error code=%d.",
                     "OSReverseIPAddress", ip.c_str(), 10022);
            return {};
        }
        // Walks bytes from last to first, writing each low nibble before the high one, so a last
        // byte of 0x1f gives "f.1.".
        for (int i = 15; i >= 0; --i) out += Format("%1.1x.%1.1x.", bytes[i] & 0xF, bytes[i] >> 4);
        return out + "ip6.arpa";
    }
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t dot; (dot = ip.find('.', start)) != std::string::npos; start = dot + 1)
        parts.push_back(ip.substr(start, dot - start));
    parts.push_back(ip.substr(start));
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) out += *it + ".";
    return out + "in-addr.arpa";
}

// Each line: the query name, at least one character, then the last " ="
// that still has a name after it (blanks after "=" skipped).
std::vector<std::string> ParseNslookupPtrNames(const std::vector<std::string>& lines, const std::string& queryName) {
    std::vector<std::string> names;
    for (const auto& line : lines) {
        // Matching runs on the lowercased line, so only a lowercase queryName can match, and every
        // name returned is lowercase.
        const std::string lower = AsciiLowerCase(line);
        const size_t at = lower.find(queryName);
        if (at == std::string::npos) continue;
        const std::string rest = lower.substr(at + queryName.size());
        std::string name;
        // k stops at 1, so at least one character must follow the query name. Example: a rest of "
        // name = host.lan." yields "host.lan." and then, after the dot is dropped, "host.lan".
        for (size_t k = rest.size() >= 2 ? rest.size() - 2 : 0; k >= 1 && name.empty(); --k) {
            if (rest[k] != ' ' || rest[k + 1] != '=') continue;
            const size_t first = rest.find_first_not_of(' ', k + 2);
            if (first != std::string::npos) name = rest.substr(first);
        }
        if (name.empty()) continue;
        if (name.back() == '.') name.pop_back();
        names.push_back(name);
    }
    return names;
}

bool TellsFilesApart(const SFileIdentity& identity) {
    const uint64_t none = 0, all = ~none;
    // An index that is all zeros in both halves, or all ones with a high half of zero or all ones,
    // counts as no id. Otherwise the identity counts when it is full or the file system is "NTFS".
    if (identity.index == none && identity.indexHigh == none) return false;
    if (identity.index == all && (identity.indexHigh == none || identity.indexHigh == all)) return false;
    return identity.fullId || identity.fileSystem == "NTFS";
}

bool OSGetPathAttributes(const std::string& path, SPathAttributes& attributes) {
    // An empty path gives false without calling the attribute function.
    return !path.empty() && g_pfnPathAttributes(OSFileApiPath(path), attributes);
}

bool OSFolderExists(const std::string& path) {
    SPathAttributes attributes;
    return OSGetPathAttributes(path, attributes) && attributes.isDirectory;
}

std::string OSProbeNewFile(const std::string& folder, const char* prefix) {
    if (folder.empty()) return std::string();
    const std::string base =
        EndsWithPathSeparator(folder) ? folder : folder + static_cast<char>(wxFILE_SEP_PATH);
    // Four hex digits, as the temporary-name call makes them, from a start
    // that differs between processes; every one is tried before giving up.
    static std::atomic<uint32_t> next{static_cast<uint32_t>(wxGetProcessId()) * 40503u +
                                      static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    // At most 65536 names are tried. A taken name moves on to the next, while any other refusal
    // gives up at once.
    for (uint32_t tried = 0; tried <= 0xFFFFu; ++tried) {
        char name[16];
        // %.3s keeps at most three characters of the prefix, so "sct" and counter 0x1a2b give
        // "sct1A2B.tmp".
        snprintf(name, sizeof name, "%.3s%04X.tmp", prefix, static_cast<unsigned>(next.fetch_add(1) & 0xFFFFu));
        const std::string path = base + name;
        const ENewFileResult result = g_pfnCreateNewFile(OSFileApiPath(path));
        if (result == ENewFileResult::kNameTaken) continue;
        if (result == ENewFileResult::kRefused) return std::string();
        RegisterTempFile(path);
        OSRemovePath(path);
        // One that will not go stays listed for the exit sweep.
        UnregisterTempFile(path, true);
        // The returned path no longer exists when removal worked; it shows only that a new file
        // could be made there.
        return path;
    }
    return std::string();
}

std::filesystem::path OSFileSystemPath(const std::string& path) { return std::filesystem::path(OSPathToWide(path)); }

std::string OSNarrowPath(const std::filesystem::path& path) {
    std::string narrow;
    OSWideToPath(path.wstring(), narrow);
    return narrow;
}

#if !defined(_WIN32)
std::wstring OSPathToWide(const std::string& path) {
    // FromUTF8 gives an empty string for invalid UTF-8, which the next line relies on.
    wxString wide = wxString::FromUTF8(path);
    // Bytes that are not UTF-8 still name a file: keep them one to one.
    if (wide.empty() && !path.empty()) wide = wxString(path.c_str(), wxConvISO8859_1, path.size());
    return wide.ToStdWstring();
}

bool OSWideToPath(const std::wstring& wide, std::string& path) {
    // Always succeeds here, so callers never see a conversion failure outside Windows.
    path = wxString(wide).utf8_string();
    return true;
}

std::wstring OSFileApiPath(const std::string& path) { return OSPathToWide(path); }

FILE* OSOpenFile(const std::string& path, const char* mode) { return fopen(path.c_str(), mode); }

bool OSRemoveFile(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool OSFileExists(const std::string& path) {
    std::error_code ec;
    // Directories do not count, and any error gives false.
    return std::filesystem::exists(path, ec) && !std::filesystem::is_directory(path, ec);
}

namespace {
bool QueryPathAttributes(const std::wstring& path, SPathAttributes& attributes) {
    std::error_code ec;
    std::string narrow;
    OSWideToPath(path, narrow);
    const std::filesystem::path file(narrow);
    // symlink_status comes first, so a dangling link still exists. isLink describes the entry
    // itself, while isDirectory follows the link.
    const std::filesystem::file_status own = std::filesystem::symlink_status(file, ec);
    if (ec || !std::filesystem::exists(own)) return false;
    attributes.isLink = std::filesystem::is_symlink(own);
    const std::filesystem::file_status status = std::filesystem::status(file, ec);
    attributes.isDirectory = !ec && std::filesystem::is_directory(status);
    const auto written = std::filesystem::last_write_time(file, ec);
    // In this case attributes.modified keeps whatever value the caller put in it.
    if (ec) return true;  // a link whose target is gone
    const auto system = std::chrono::time_point_cast<std::chrono::seconds>(
        written - std::filesystem::file_time_type::clock::now() + std::chrono::system_clock::now());
    attributes.modified = static_cast<time_t>(system.time_since_epoch().count());
    return true;
}
}  // namespace

PathAttributesFn g_pfnPathAttributes = QueryPathAttributes;

bool OSRemovePath(const std::string& path) {
    std::error_code ec;
    // Also false when nothing was there to remove.
    return std::filesystem::remove(path, ec);
}

namespace {
ENewFileResult CreateNewFile(const std::wstring& path) {
    std::string narrow;
    OSWideToPath(path, narrow);
    // O_EXCL never reuses an existing name. EEXIST becomes kNameTaken and any other error
    // kRefused; the file is made with mode 0600.
    const int fd = open(narrow.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno == EEXIST ? ENewFileResult::kNameTaken : ENewFileResult::kRefused;
    close(fd);
    return ENewFileResult::kMade;
}
}  // namespace

CreateNewFileFn g_pfnCreateNewFile = CreateNewFile;

bool OSCreateFolders(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    // Success is judged by whether the folder exists afterward, so an existing folder counts as
    // success.
    return OSFolderExists(path);
}

// UTF-8 holds every name: none needs a short form.
std::wstring OSShortPathName(const std::wstring&) { return {}; }

// Outside Windows: no console events to catch, no system folders, no child
// processes; answers say "nothing there".
void PlatformInstallConsoleHandler() {}

int32_t OSGetExePath(std::string& path) {
    std::error_code ec;
    path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    // Returns 0 even when the link cannot be read, leaving path empty.
    return 0;
}

std::string WinGetServicePack() { return {}; }
std::string WinGetWindowsDirectory(bool) { return {}; }
std::string WinGetSystemDirectory(bool) { return {}; }
bool WinGetMemoryStatus(SMemoryStatus& status) {
    status = SMemoryStatus{};
    status.dwLength = sizeof status;
    // The struct is zeroed apart from its length, and the call reports failure.
    return false;
}
void OSGetDiskSpace(const std::string&, uint64_t& total, uint64_t& free) { total = free = 0; }
uint32_t GetProdInfoVersion() { return 0; }
bool OSIsReparsePoint(const std::string&) { return false; }
bool OSGetFileIdentity(const std::string& path, SFileIdentity& identity) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    identity = SFileIdentity{};
    identity.volume = static_cast<uint64_t>(st.st_dev);
    // An inode number is the file system's whole id.
    identity.index = static_cast<uint64_t>(st.st_ino);
    // With fullId set, TellsFilesApart decides on the inode number alone.
    identity.fullId = true;
    return true;
}
void OSSetHiddenAttributes(const std::string&, bool) {}

int32_t OSExecCommand(const std::string& command, const std::string& arguments, std::string& output, bool,
                      bool notify, uint32_t*) {
    output.clear();
    const std::string line = command + " " + arguments;
    LogDebug("%s: Execution of '%s' failed.", "OSExecCommand", line.c_str());
    // When notify is set, the hook sees the joined command line, empty output and an exit code of
    // -1.
    if (notify)
        if (OSExecCommandHook hook = g_ExecCommandHook.load()) hook(line, {}, output, -1);
    // Every command fails here with -1 and empty output.
    return -1;
}

std::string OSGetDNSNames(const std::string& ip) {
    LogDebug("%s: No DNS names found for IP %s", "OSGetDNSNames", ip.c_str());
    // Outside Windows no names are ever found.
    return {};
}
#endif
