/*
 * Windows versions of the OS helper layer: the executable path, the system folders, memory and
 * disk figures, file attributes, file identity, creation and removal, folder creation, reverse DNS
 * names, and conversion between the ANSI path strings used elsewhere and the wide strings the file
 * calls take. Most file functions pass their path through OSFileApiPath, which widens it and, from
 * kPlainPathLimit on, turns it into the long-path form. Calls that older systems may lack are
 * looked up at run time through Resolve and skipped or replaced when absent. g_pfnPathAttributes
 * and g_pfnCreateNewFile expose two helpers as replaceable function pointers.
 */
#include <winsock2.h>
#include <windows.h>
#include <windns.h>

#include <cctype>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

#include "core/CodePage.h"
#include "core/OSUtils.h"
#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "core/TextHelpers.h"
#include "core/win/SystemLibrary.h"

namespace {

// Returning TRUE tells the system the event was handled, so later handlers and the default action
// do not run for it.
BOOL WINAPI ConsoleCtrlHandler(DWORD event) { return OSHandleConsoleEvent(event) ? TRUE : FALSE; }

std::string WithSep(std::string s, bool withSep) {
    if (withSep) AppendPathSeparator(s);
    return s;
}

template <typename Fn>
Fn Resolve(HMODULE h, const char* name) {
    // A null module gives a null function, so a failed library load and a missing export look the
    // same to the caller.
    return h ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(h, name))) : nullptr;
}

void StripTrailingDot(std::string& s) {
    if (!s.empty() && s.back() == '.') s.pop_back();
}

}  // namespace

void PlatformInstallConsoleHandler() {
    // With these modes, critical errors, faults and missing files bring up no system message box
    // that would wait for a user.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetConsoleCtrlHandler(ConsoleCtrlHandler, TRUE);
}

int32_t OSGetExePath(std::string& path) {
    // A path that fills the buffer was cut short: ask again with more room.
    std::string buf(MAX_PATH, '\0');
    // Starting at MAX_PATH (260) and doubling, the eighth attempt has 33280 characters. A longer
    // path leaves path empty, yet the result is still 0.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const DWORD n = GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        // GetModuleFileNameA returns the buffer size when it has to cut the path, so a smaller
        // count means the whole path fit. A failure returns 0, which also lands here and yields an
        // empty path.
        if (n < buf.size()) {
            path.assign(buf.data(), n);
            return 0;
        }
        buf.resize(buf.size() * 2);
    }
    path.clear();
    return 0;
}

std::string WinGetServicePack() {
    OSVERSIONINFOA vi{};
    vi.dwOSVersionInfoSize = sizeof vi;
    if (!GetVersionExA(&vi)) return {};
    // Termination is forced before the array is copied into the returned string.
    vi.szCSDVersion[sizeof vi.szCSDVersion - 1] = '\0';
    return vi.szCSDVersion;
}

std::string WinGetWindowsDirectory(bool withSep) {
    char buf[261] = {};
    const UINT n = GetSystemWindowsDirectoryA(buf, sizeof buf);
    // A count of 0 (failure) or of at least 261 (the size the call would need) gives an empty
    // string instead of a cut path.
    return WithSep(n < sizeof buf ? std::string(buf, n) : std::string(), withSep);
}

std::string WinGetSystemDirectory(bool withSep) {
    char buf[261] = {};
    const UINT n = GetSystemDirectoryA(buf, sizeof buf);
    return WithSep(n < sizeof buf ? std::string(buf, n) : std::string(), withSep);
}

bool WinGetMemoryStatus(SMemoryStatus& status) {
    MEMORYSTATUSEX ex{};
    ex.dwLength = sizeof ex;
    static_assert(sizeof ex == sizeof status, "same layout as MEMORYSTATUSEX");
    if (GlobalMemoryStatusEx(&ex)) {
        status.dwLength = ex.dwLength;
        status.dwMemoryLoad = ex.dwMemoryLoad;
        status.ullTotalPhys = ex.ullTotalPhys;
        status.ullAvailPhys = ex.ullAvailPhys;
        status.ullTotalPageFile = ex.ullTotalPageFile;
        status.ullAvailPageFile = ex.ullAvailPageFile;
        status.ullTotalVirtual = ex.ullTotalVirtual;
        status.ullAvailVirtual = ex.ullAvailVirtual;
        status.ullAvailExtendedVirtual = ex.ullAvailExtendedVirtual;
        return true;
    }
    // Fallback when GlobalMemoryStatusEx fails: the older call's narrower fields are widened, the
    // extended-virtual figure stays 0, and false tells the caller the figures came from this path.
    MEMORYSTATUS ms{};
    ms.dwLength = sizeof ms;
    GlobalMemoryStatus(&ms);
    status = SMemoryStatus{};
    status.dwLength = sizeof status;
    status.dwMemoryLoad = ms.dwMemoryLoad;
    status.ullTotalPhys = ms.dwTotalPhys;
    status.ullAvailPhys = ms.dwAvailPhys;
    status.ullTotalPageFile = ms.dwTotalPageFile;
    status.ullAvailPageFile = ms.dwAvailPageFile;
    status.ullTotalVirtual = ms.dwTotalVirtual;
    status.ullAvailVirtual = ms.dwAvailVirtual;
    return false;
}

void OSGetDiskSpace(const std::string& root, uint64_t& total, uint64_t& free) {
    ULARGE_INTEGER avail{}, tot{}, fr{};
    // total and free are the disk's whole figures, not the caller's quota (avail is unused). On
    // failure both are set to 0.
    if (GetDiskFreeSpaceExA(root.c_str(), &avail, &tot, &fr)) {
        total = tot.QuadPart;
        free = fr.QuadPart;
    } else {
        total = free = 0;
    }
}

uint32_t GetProdInfoVersion() {
    // Reads the version resource of prodinfo.dll in the system folder. The result is the product
    // version's high 32 bits (major in the high word, minor in the low word), or 0 when the file
    // or its resource is missing.
    const std::string path = WinGetSystemDirectory(true) + "prodinfo.dll";
    DWORD dummy = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &dummy);
    if (size == 0) return 0;
    std::vector<uint8_t> data(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return 0;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    // The "\\" query returns the fixed version block, and a short or null block counts as no
    // version.
    if (!VerQueryValueA(data.data(), "\\", reinterpret_cast<void**>(&fixed), &len) || !fixed ||
        len < sizeof(VS_FIXEDFILEINFO))
        return 0;
    return fixed->dwProductVersionMS;
}

bool OSIsReparsePoint(const std::string& path) {
    const DWORD attr = GetFileAttributesA(path.c_str());
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

void OSSetHiddenAttributes(const std::string& path, bool set) {
    const std::wstring wide = OSFileApiPath(path);
    const DWORD attr = GetFileAttributesW(wide.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES) return;
    // Setting adds all three bits and clearing removes them; every other attribute bit is kept.
    const DWORD bits = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
    SetFileAttributesW(wide.c_str(), set ? (attr | bits) : (attr & ~bits));
}

std::wstring OSFileApiPath(const std::string& path) {
    std::wstring wide = OSPathToWide(path);
    // Paths shorter than the limit are returned exactly as widened.
    if (wide.size() < kPlainPathLimit) return wide;
    // The long-path form takes no "." or ".." and no relative path: the
    // system resolves them first (its full-path function has no length limit).
    const DWORD need = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    // With no buffer the call returns the size needed, including the terminator. On success the
    // second call returns the length without it, so a count at or over need means the path changed
    // in between. Either failure falls back to the unresolved wide path.
    if (need == 0) return wide;
    std::wstring full(need, L'\0');
    const DWORD got = GetFullPathNameW(wide.c_str(), need, full.data(), nullptr);
    if (got == 0 || got >= need) return wide;
    full.resize(got);
    return LongPathForm(full);
}

FILE* OSOpenFile(const std::string& path, const char* mode) {
    // The mode is widened byte by byte, which is right only for ASCII modes such as "rb".
    const std::wstring wideMode(mode, mode + std::char_traits<char>::length(mode));  // ASCII
    return _wfopen(OSFileApiPath(path).c_str(), wideMode.c_str());
}

bool OSRemoveFile(const std::string& path) { return DeleteFileW(OSFileApiPath(path).c_str()) != 0; }

bool OSFileExists(const std::string& path) {
    const DWORD attr = GetFileAttributesW(OSFileApiPath(path).c_str());
    // An existing directory gives false, as does a missing path.
    return attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

namespace {

// The file system's own 128-bit id and the volume's 64-bit serial number:
// Windows 8 and later (looked up, as older systems lack the call).
bool QueryFullFileId(HANDLE file, SFileIdentity& identity) {
    using QueryFn = BOOL(WINAPI*)(HANDLE, int, LPVOID, DWORD);
    // The lookup happens once, on the first call, and the result is reused by later calls.
    static const QueryFn query = Resolve<QueryFn>(GetModuleHandleA("kernel32.dll"), "GetFileInformationByHandleEx");
    constexpr int kFileIdInfo = 18;
    // Mirrors FILE_ID_INFO: the 64-bit volume serial, then the 16-byte id.
    struct {
        ULONGLONG volume;
        BYTE id[16];
    } info{};
    if (!query || !query(file, kFileIdInfo, &info, sizeof info)) return false;
    identity.volume = info.volume;
    // The first bytes of the id go to index and the bytes after them go to indexHigh.
    std::memcpy(&identity.index, info.id, sizeof identity.index);
    std::memcpy(&identity.indexHigh, info.id + sizeof identity.index, sizeof identity.indexHigh);
    // fullId marks that the full 128-bit id was read, not the 64-bit index.
    identity.fullId = true;
    return true;
}

// The name of the file system that holds the file, through the call every
// Windows has (a file system's name is short; a longer one stays unknown).
std::string FileSystemOf(HANDLE file) {
    struct SIoStatus {
        union {
            LONG status;
            PVOID pointer;
        };
        ULONG_PTR information;
    };
    using QueryFn = LONG(WINAPI*)(HANDLE, SIoStatus*, PVOID, ULONG, int);
    static const QueryFn query = Resolve<QueryFn>(GetModuleHandleA("ntdll.dll"), "NtQueryVolumeInformationFile");
    constexpr int kFileFsAttributeInformation = 5;
    // Attributes, longest name and the name's size (ULONGs), then the name.
    constexpr size_t kNameAt = 3 * sizeof(ULONG);
    alignas(ULONG) BYTE buffer[kNameAt + 32 * sizeof(WCHAR)] = {};
    SIoStatus io{};
    // Any non-zero status fails, including the one returned when the name does not fit the 32 wide
    // characters of room.
    if (!query || query(file, &io, buffer, sizeof buffer, kFileFsAttributeInformation) != 0) return {};
    ULONG bytes = 0;
    std::memcpy(&bytes, buffer + 2 * sizeof(ULONG), sizeof bytes);
    if (bytes > sizeof buffer - kNameAt) return {};
    // The name's size is in bytes: 8 bytes, as for "NTFS", gives 4 characters.
    std::wstring name(bytes / sizeof(WCHAR), L'\0');
    std::memcpy(name.data(), buffer + kNameAt, name.size() * sizeof(WCHAR));
    return WideToUtf8(name);
}

}  // namespace

bool OSGetFileIdentity(const std::string& path, SFileIdentity& identity) {
    // Attributes only: no content access, nobody locked out; a folder opens too.
    HANDLE h = CreateFileW(OSFileApiPath(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    // The handle is closed on every return path from here on.
    const std::unique_ptr<void, decltype(&CloseHandle)> owner(h, &CloseHandle);
    // Cleared first so that no field from an earlier use of identity survives either branch.
    identity = SFileIdentity{};
    if (QueryFullFileId(h, identity)) return true;
    BY_HANDLE_FILE_INFORMATION info{};
    // Fallback for systems without the full id: a 32-bit volume serial and a 64-bit index joined
    // from its two halves.
    if (!GetFileInformationByHandle(h, &info)) return false;
    identity.volume = info.dwVolumeSerialNumber;
    identity.index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    // Whether a 64-bit index is unique depends on the file system.
    identity.fileSystem = FileSystemOf(h);
    return true;
}

namespace {
bool QueryPathAttributes(const std::wstring& path, SPathAttributes& attributes) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return false;
    // The FILETIME count at the Unix epoch. A write time equal to it plus 10000000 gives modified
    // = 1; earlier times give negative values, and the division truncates toward zero.
    constexpr uint64_t kUnixEpochIn100ns = 116444736000000000ull;
    const uint64_t written = (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                             data.ftLastWriteTime.dwLowDateTime;
    attributes.isDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    attributes.isLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    attributes.modified = static_cast<time_t>((static_cast<int64_t>(written) - static_cast<int64_t>(kUnixEpochIn100ns)) /
                                              10000000);
    return true;
}
}  // namespace

PathAttributesFn g_pfnPathAttributes = QueryPathAttributes;

bool OSRemovePath(const std::string& path) {
    const std::wstring wide = OSFileApiPath(path);
    // The path is tried as a file first, then as a folder, which RemoveDirectoryW removes only
    // when it is empty.
    return DeleteFileW(wide.c_str()) != 0 || RemoveDirectoryW(wide.c_str()) != 0;
}

namespace {
ENewFileResult CreateNewFile(const std::wstring& path) {
    // CREATE_NEW fails when the name exists, so a success means this call made the file. It is
    // closed at once and left in place.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        CloseHandle(h);
        return ENewFileResult::kMade;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return ENewFileResult::kNameTaken;
    // A folder of that name refuses access too; a refusal with nothing there
    // is the account's.
    if (error == ERROR_ACCESS_DENIED && GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)
        return ENewFileResult::kNameTaken;
    return ENewFileResult::kRefused;
}
}  // namespace

CreateNewFileFn g_pfnCreateNewFile = CreateNewFile;

bool OSCreateFolders(const std::string& given) {
    std::string path = given;
    TrimTrailingPathSeparators(path, 1);
    const size_t root = GetPathRoot(path).size();
    // The missing folders from the deepest up, then made from the top down.
    std::vector<std::string> missing;
    // For C:\a\b\c when only C:\a exists, missing gets C:\a\b\c and then C:\a\b, and the loop
    // below creates C:\a\b first. The walk stops at the root, or when no separator is left.
    for (std::string current = path; current.size() > root && !OSFolderExists(current);) {
        missing.push_back(current);
        const size_t cut = FindLastPathSeparator(current);
        if (cut == std::string::npos || cut < root) break;
        current.erase(cut);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it)
        if (!CreateDirectoryW(OSFileApiPath(*it).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    // The final check catches an early stop of the walk and a "name exists" error caused by a file
    // rather than a folder.
    return OSFolderExists(path);
}

std::string OSGetDNSNames(const std::string& ip) {
    std::vector<std::string> names;
    // An empty query name means the address could not be reversed, so no lookup is made and the
    // result is empty.
    const std::string query = OSReverseIPAddress(ip);
    if (!query.empty()) {
        // On the system WinGetWindowsName reports as kWinName2000, the nslookup command is run
        // instead of the DNS API.
        if (WinGetWindowsName() == kWinName2000) {
            std::vector<std::string> lines;
            if (OSExecCommandLines("nslookup", "-type=PTR " + ip, lines, true, 300) == 0) {
                for (const auto& name : ParseNslookupPtrNames(lines, query)) {
                    LogDebug("%s: (CMD)Found DNS name %s for IP %s", "OSGetDNSNames", name.c_str(), ip.c_str());
                    names.push_back(name);
                }
            }
        } else {
            using DnsQueryFn = DNS_STATUS(WINAPI*)(PCSTR, WORD, DWORD, PVOID, PDNS_RECORD*, PVOID*);
            using DnsFreeFn = VOID(WINAPI*)(PDNS_RECORD, DNS_FREE_TYPE);
            // WinLoadSystemLibrary may return null; Resolve then yields null functions and the
            // branch below only logs.
            HMODULE dns = WinLoadSystemLibrary("dnsapi.dll");
            auto query_a = Resolve<DnsQueryFn>(dns, "DnsQuery_A");
            auto release = Resolve<DnsFreeFn>(dns, "DnsRecordListFree");
            if (!query_a || !release) {
                LogDebug("%s: DnsQuery_A or DnsRecordListFree is missing in dnsapi.dll", "OSGetDNSNames");
            } else {
                PDNS_RECORD records = nullptr;
                const DNS_STATUS st = query_a(query.c_str(), DNS_TYPE_PTR, 0x128, nullptr, &records, nullptr);
                if (st != 0) {
                    LogDebug("%s: Failed to query DNS for %s - error code %ld", "OSGetDNSNames", query.c_str(),
                             static_cast<long>(st));
                } else {
                    for (PDNS_RECORD r = records; r; r = r->pNext) {
                        if (r->wType != DNS_TYPE_PTR || !r->Data.PTR.pNameHost) continue;
                        // Names are lowercased and lose one trailing dot, so "Host.Example."
                        // becomes "host.example".
                        std::string name = AsciiLowerCase(reinterpret_cast<const char*>(r->Data.PTR.pNameHost));
                        StripTrailingDot(name);
                        LogDebug("%s: (API)Found DNS name %s for IP %s", "OSGetDNSNames", name.c_str(), ip.c_str());
                        names.push_back(name);
                    }
                }
                // The record list is freed whenever one was returned, even with an error status.
                if (records) release(records, DnsFreeRecordList);
            }
            if (dns) FreeLibrary(dns);
        }
    }
    std::string joined;
    // Names are joined with single spaces, for example "a.example b.example". No names gives an
    // empty string.
    for (const auto& n : names) joined += (joined.empty() ? "" : " ") + n;
    if (joined.empty()) LogDebug("%s: No DNS names found for IP %s", "OSGetDNSNames", ip.c_str());
    return joined;
}

std::wstring OSPathToWide(const std::string& path) { return PlatformAnsiToWide(path); }

std::wstring OSShortPathName(const std::wstring& path) {
    // The same two-call sizing as OSFileApiPath. A failure, or a path that changed between the
    // calls, gives an empty string.
    const DWORD need = GetShortPathNameW(path.c_str(), nullptr, 0);
    if (need == 0) return {};
    std::wstring shortPath(need, L'\0');
    const DWORD got = GetShortPathNameW(path.c_str(), shortPath.data(), need);
    if (got == 0 || got >= need) return {};
    shortPath.resize(got);
    return shortPath;
}

bool OSWideToPath(const std::wstring& wide, std::string& path) {
    path.clear();
    if (wide.empty()) return true;
    // WideCharToMultiByte counts in int, so longer input is refused.
    if (wide.size() > INT_MAX) return false;
    const int n = static_cast<int>(wide.size());
    // A UTF-8 code page holds every character and takes no default.
    const bool utf8 = GetACP() == CP_UTF8;
    // For a non-UTF-8 code page, WC_NO_BEST_FIT_CHARS and the default flag make any character with
    // no exact match set lossy instead of becoming a look-alike. UTF-8 takes neither option.
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL lossy = FALSE;
    BOOL* usedDefault = utf8 ? nullptr : &lossy;
    const int need = WideCharToMultiByte(CP_ACP, flags, wide.data(), n, nullptr, 0, nullptr, usedDefault);
    if (need <= 0) return false;
    path.assign(static_cast<size_t>(need), '\0');
    WideCharToMultiByte(CP_ACP, flags, wide.data(), n, path.data(), need, nullptr, usedDefault);
    // A false result still leaves the converted text in path, with the default characters in place
    // of the characters that did not map.
    return lossy == FALSE;
}
