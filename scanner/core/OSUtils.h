// Thin wrappers over operating-system services shared by the subsystems.
// Functions prefixed Win/OS reach Windows; outside Windows they answer
// "nothing there" so platform-neutral callers still link.
#pragma once
#include <cstdint>
#include <ctime>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/OSVersionInfo.h"

// ---- console and process set-up ----

// Called with 2 on Ctrl-C, Ctrl-Break, close and shutdown.
using OSInterruptCallback = void (*)(int32_t code);

// Sets the error mode (no system message boxes), ignores floating-point
// signals and installs a console control handler that calls the callback.
// The handler runs on a thread of the system's making and only calls it.
void OSInstallConsoleHandler(OSInterruptCallback callback);
// The handler's logic: calls the installed callback for the events that end
// the program; always false (not handled), so default handling follows.
bool OSHandleConsoleEvent(uint32_t event);

// Full path of the running executable; 0.
int32_t OSGetExePath(std::string& path);

// ---- system folders and facts ----
std::string WinGetServicePack();
std::string WinGetWindowsDirectory(bool withSep);
std::string WinGetSystemDirectory(bool withSep);

// The 64-byte extended memory status record.
struct SMemoryStatus {
    uint32_t dwLength;
    uint32_t dwMemoryLoad;
    uint64_t ullTotalPhys;
    uint64_t ullAvailPhys;
    uint64_t ullTotalPageFile;
    uint64_t ullAvailPageFile;
    uint64_t ullTotalVirtual;
    uint64_t ullAvailVirtual;
    uint64_t ullAvailExtendedVirtual;
};
static_assert(sizeof(SMemoryStatus) == 64, "memory status record is 64 bytes");
// true from the extended query; false when the 32-bit fallback filled it.
bool WinGetMemoryStatus(SMemoryStatus& status);
void OSGetDiskSpace(const std::string& root, uint64_t& total, uint64_t& free);

// Product version (most significant 32 bits) of prodinfo.dll; 0 when missing.
uint32_t GetProdInfoVersion();

// ---- file attributes and times ----
bool OSIsReparsePoint(const std::string& path);
void OSSetHiddenAttributes(const std::string& path, bool set);
// The wide form of a path for the system's file functions: on Windows a
// path too long for the plain form is made absolute and given the long-path
// prefix (LongPathForm), so that every name the file system takes works.
std::wstring OSFileApiPath(const std::string& path);
// fopen through OSFileApiPath.
FILE* OSOpenFile(const std::string& path, const char* mode);
// Deletes a file; true when it was deleted.
bool OSRemoveFile(const std::string& path);
// Whether a file (not a directory) exists at the path.
bool OSFileExists(const std::string& path);
// What a file is, whatever path reaches it (links, short names, "\\?\"
// spellings): its volume's serial number and its id on that volume, with
// what tells whether that id is the file's alone.
struct SFileIdentity {
    uint64_t volume = 0;
    // The id: a 64-bit file index, or the file system's own 128-bit id.
    uint64_t index = 0, indexHigh = 0;
    bool fullId = false;
    // The volume's file system, for a 64-bit index; empty when unknown.
    std::string fileSystem;
    bool operator<(const SFileIdentity& other) const {
        if (volume != other.volume) return volume < other.volume;
        return indexHigh != other.indexHigh ? indexHigh < other.indexHigh : index < other.index;
    }
};
// False when the file cannot be opened or asked.
bool OSGetFileIdentity(const std::string& path, SFileIdentity& identity);
// Whether no other file on the volume can have the same identity: some
// network servers give every file the index 0 (or all ones), and a 64-bit
// index is unique on NTFS only (ReFS ids need 128 bits).
bool TellsFilesApart(const SFileIdentity& identity);

// What the system's attribute query says of a path. On Windows it is
// GetFileAttributesExW on OSFileApiPath's form: the C library's stat (and
// std::filesystem over it) refuses the long-path prefix, which holds a '?'.
struct SPathAttributes {
    bool isDirectory = false;
    // A link or junction itself (on Windows any reparse point), not followed.
    bool isLink = false;
    time_t modified = 0;  // last write, seconds since 1970 (UTC)
};
// The query itself, on the wide path it is given; replaceable so that tests
// see which form a path reaches it in. false when the path is not there.
using PathAttributesFn = bool (*)(const std::wstring& path, SPathAttributes& attributes);
extern PathAttributesFn g_pfnPathAttributes;
bool OSGetPathAttributes(const std::string& path, SPathAttributes& attributes);
// An existing folder, by the same query.
bool OSFolderExists(const std::string& path);
// Creates the folder and those missing above it, by the system's own calls on
// OSFileApiPath's form; true when the folder exists at the end.
bool OSCreateFolders(const std::string& path);
// Deletes a file or an empty folder, the same way; true when it was deleted.
bool OSRemovePath(const std::string& path);
// The system's call that makes a new, empty file at a wide path (the form
// OSFileApiPath gives) and closes it; replaceable so that tests can refuse a
// folder (Wine acting as root writes anywhere) or see the form a path
// reaches the system in.
enum class ENewFileResult { kMade, kNameTaken, kRefused };
using CreateNewFileFn = ENewFileResult (*)(const std::wstring& path);
extern CreateNewFileFn g_pfnCreateNewFile;
// Whether the account the thread acts for can make files in the folder: a
// new file "<prefix>XXXX.tmp" is made there by the system's own call (the
// long-path form for a long folder, which the temporary-name call refuses)
// and removed at once, on the delete list meanwhile so that no way out
// leaves it. The name it had; empty when none could be made.
std::string OSProbeNewFile(const std::string& folder, const char* prefix);

// Hardware test 51 (local USB hard disks) switched off? The application
// installs the query once a configuration exists; without one, scanning is on.
using HardwareTestExcludedFn = bool (*)(int32_t test);
extern HardwareTestExcludedFn g_pfnIsHardwareTestExcluded;
bool IsLocalUsbDiskScanEnabled();

// ---- numbers and texts ----
double RoundHalfAwayFromZero(double x);
std::string FormatVersionNumber(uint32_t major, uint32_t minor, int32_t mode);
// Narrow paths are in the active code page on Windows (what fopen and the
// "A" functions take) and UTF-8 elsewhere. OSWideToPath is false when a
// character has no narrow form (path then holds a lossy form for messages).
std::wstring OSPathToWide(const std::string& path);
bool OSWideToPath(const std::wstring& wide, std::string& path);
// A narrow path as the C++ file-system library takes it, and back: through
// the wide form, as that library reads no narrow path in the code page.
std::filesystem::path OSFileSystemPath(const std::string& path);
std::string OSNarrowPath(const std::filesystem::path& path);

// The short (8.3) form of an existing path, empty when it has none; a
// pointer so that tests can take a file system without short names.
using ShortPathFn = std::wstring (*)(const std::wstring& path);
extern ShortPathFn g_pfnShortPathName;
std::wstring OSShortPathName(const std::wstring& path);
// The narrow name by which the file functions reach an existing path: its own
// when the code page holds it, else its short form, as the walk reaches names
// outside the code page; empty when neither is held.
std::string OSReachablePath(const std::wstring& path);
// Why a folder cannot take temporary files.
enum class ETempFolderFault { kNone, kMissing, kNotAFolder, kTooLong, kNoCodePageName, kNotWritable };
// The system's temporary-name call takes a folder of MAX_PATH less 14
// characters at most (and overruns its buffer under Wine beyond that).
constexpr size_t kMaxTempNameFolderLength = 260 - 14;
// What such a call adds to its folder: "\", three letters, four hex digits
// and ".tmp".
constexpr size_t kTempNameLength = 12;
// The 32-bit build makes names inside its temporary folder too: the driver
// pass's folder ("<temporary name>.d"), in which the helper's temporary name
// is made. So there the temporary folder leaves room for that folder under
// the call's limit (which also keeps it below CreateDirectoryA's 248).
constexpr size_t kMaxDriverPassTempFolderLength = kMaxTempNameFolderLength - kTempNameLength - 2;
// The 64-bit build runs no driver pass and takes the call's own limit.
constexpr size_t kMaxTempFolderLength =
    sizeof(void*) == 4 ? kMaxDriverPassTempFolderLength : kMaxTempNameFolderLength;
// Whether the folder can take temporary files (a file can be made in it by
// the account the thread acts for); folder gets the name by which the narrow
// file functions reach it (its short name when the code page cannot hold its
// own), with a trailing separator, when it can.
ETempFolderFault OSCheckTempFolder(const std::wstring& wanted, std::string& folder);
// "does not exist", "is not a folder", ...
const char* TempFolderFaultText(ETempFolderFault fault);
// The system's temporary folder (TMP, TEMP) with a trailing separator. One
// that cannot take temporary files gives way to the Windows temporary folder,
// and warning (when given) receives the text that says why; empty when no
// folder can be named.
std::string OSGetTempFolder(std::string* warning = nullptr);

// wxFileName::Normalize, but "~user" stays as it is when that user has no
// home directory.
std::string NormalizeFileName(const std::string& name, int flags, const std::string& cwd = std::string(),
                              int format = 0);
// The same in wide text, which holds every name.
std::wstring NormalizeFileNameWide(const std::string& name, int flags, const std::string& cwd = std::string(),
                                   int format = 0);

// ---- running commands ----
// Called after a command run with notification: command line, working
// directory, output, 0 (started) or -1.
using OSExecCommandHook = void (*)(const std::string& commandLine, const std::string& cwd,
                                   const std::string& output, int32_t result);
int32_t OSSetExecCommandHook(OSExecCommandHook hook, OSExecCommandHook* previous);
OSExecCommandHook OSGetExecCommandHook();

// Runs command + " " + arguments without a window and collects standard
// output and error. 0 when the child was started, -1 when it could not be.
// allLines false keeps the first line only. The child's exit code (666 when
// it had to be killed at the time limit) goes to exitCode when given.
int32_t OSExecCommand(const std::string& command, const std::string& arguments, std::string& output,
                      bool allLines, bool notify, uint32_t* exitCode = nullptr);
// As OSExecCommand with all output kept, split into non-empty lines.
// extra is handed through unchanged for callers that pass it.
int32_t OSExecCommandLines(const std::string& command, const std::string& arguments,
                           std::vector<std::string>& lines, bool notify, int32_t extra = 0);
// Splits at CR and LF; empty lines are dropped.
std::vector<std::string> SplitOutputLines(const std::string& output);

// ---- DNS ----
// The reverse-lookup name of an IPv4 or IPv6 address; empty when an IPv6
// text does not parse.
std::string OSReverseIPAddress(const std::string& ip);
// Parses an IPv6 text (with "::" and a trailing dotted IPv4 part).
bool ParseIPv6Address(const std::string& text, uint8_t (&bytes)[16]);
// Host names in nslookup's answer lines for the reverse-lookup name.
std::vector<std::string> ParseNslookupPtrNames(const std::vector<std::string>& lines, const std::string& queryName);
// Host names of the address, separated by one blank.
std::string OSGetDNSNames(const std::string& ip);
