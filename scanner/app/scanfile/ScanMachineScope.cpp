// The scan machine's software-scan scope: volumes and the directories that the
// configured sources name.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <expat.h>
#include <wx/wfstream.h>
#include <wx/zstream.h>

#include "app/config/OverrideRules.h"
#include "app/config/ScanCmdLine.h"
#include "app/config/ScanConfiguration.h"
#include "app/scanfile/ScanMachine.h"
#include "app/softwarescan/QSESoftwareScanStatus.h"
#include "core/CodePage.h"
#include "core/Environment.h"
#include "core/HwIndex.h"
#include "core/HwItemEnumerator.h"
#include "core/HwRoot.h"
#include "core/MessageText.h"
#include "core/OSUtils.h"
#include "core/Parameters.h"
#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "core/TextHelpers.h"
#include "detect/os/OsValues.h"
#include "detect/storage/DriveMediaProbe.h"
#include "detect/software/PackageInfo.h"
#include "swscan/QSEBaseDrive.h"
#include "swscan/QSEDeviceDrivenDrive.h"
#include "swscan/QSEUNCNameDrive41.h"

namespace {

// Identifiers of the hardware-store definitions this file reads and writes through m_HwRoot: the
// mount-point instance and its values, the per-volume scan counts, and the values that the
// directory sources enumerate.
constexpr int32_t kIdMountPoints = 0x140B;
constexpr int32_t kIdMountPointVolumeDevice = 0x1058;
constexpr int32_t kIdMountPointVolumeType = 0x105A;
constexpr int32_t kIdMountPointVolumeMedia = 0x105B;
constexpr int32_t kIdMountPointMountedTo = 0x105E;
constexpr int32_t kIdMountPointScanned = 0x140F;
constexpr int32_t kIdScannedFiles = 0x1419;
constexpr int32_t kIdScannedDirectories = 0x141A;
constexpr int32_t kIdScannedArchives = 0x141B;
constexpr int32_t kIdScannedFilesInArchives = 0x141C;
constexpr int32_t kIdScannedDirsInArchives = 0x141D;
constexpr int32_t kIdMBScanned = 0x1740;
constexpr int32_t kIdOSEnvironmentName = 0x13D3;
constexpr int32_t kIdOSEnvironmentValue = 0x13D4;
constexpr int32_t kIdShortcutLocation = 0x15E0;
constexpr int32_t kIdShortcutBasePath = 0x15EF;
constexpr int32_t kIdShortcutRemainingPath = 0x15F0;
constexpr int32_t kIdServiceFileName = 0x173A;

// kMediaNetwork and kDriveTypeDeviceDriven are written onto mount-point items made for shares.
// kMediaSubst marks a substituted drive, whose paths AddScanDirectory rewrites onto the drive's
// target before placing them.
constexpr int32_t kMediaNetwork = 4;
constexpr int32_t kMediaSubst = 7;
constexpr int32_t kDriveTypeDeviceDriven = 4;
constexpr int32_t kCsidlProgramFiles = 0x26;
// Bounds both the recursion through reparse points (depths 0 to 8) and the substitution passes
// (passes 0 to 8). A cycle of links or substituted drives therefore stops after nine steps.
constexpr int32_t kMaxLinkDepth = 8;

// Shortcut option, location and profile bits.
constexpr int32_t kOptionDoNotScanExcludedDrives = 1;
// When the classic bit is set, AddVolume keeps selected volumes walked whole even while the
// sources are on, and BuildSourceText names the classic source first.
constexpr int32_t kOptionClassicDriveScan = 2;
constexpr int32_t kLocationStartMenu = 0;
constexpr int32_t kLocationDesktop = 1;
constexpr int32_t kProfileAllUsers = 0;
constexpr int32_t kProfileCurrentUser = 1;

// Empty items are dropped. "a;;b;" gives {"a","b"}, and an empty text gives no items. The loop
// runs while start <= size so that the last item, which has no separator after it, is still taken;
// start = end + 1 then passes the end and stops the loop.
std::vector<std::string> SplitList(const std::string& text, char separator) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) items.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

// prefix is a case-insensitive prefix of path that ends at a separator
// boundary: "C:\mnt" is not a prefix of "C:\mnt2".
bool IsPathPrefix(const std::string& path, const std::string& prefix) {
    // An empty prefix never matches. The boundary holds on an exact match, on a prefix that
    // already ends in a separator ("C:\" for "C:\dir"), or when the path's next character is a
    // separator.
    if (prefix.empty() || !StartsWithNoCase(path, prefix)) return false;
    return path.size() == prefix.size() || EndsWithPathSeparator(prefix) || IsPathSeparatorAt(path, prefix.size());
}

// The error_code overload swallows failures, so a path that cannot be examined counts as neither a
// directory nor a file.
bool IsDirectory(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_directory(OSFileSystemPath(path), ec);
}

bool IsFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(OSFileSystemPath(path), ec);
}

// A path that names an existing file stands for that file's directory.
std::string NormaliseScanPath(const std::string& path) {
    // A missing path is returned unchanged, so AddScanDirectory still tries to place it by its
    // root.
    if (!IsDirectory(path) && IsFile(path)) return DirectoryOf(path);
    return path;
}

// The path itself when it names an existing file, else the shortest run of
// its leading blank-separated words that does; empty when none does.
std::string FindExistingFilePrefix(const std::string& text) {
    // Covers unquoted command lines with blanks: for "C:\Program Files\App\app.exe -x" it tries
    // "C:\Program" and then "C:\Program Files\App\app.exe", which it returns. The candidate is
    // rebuilt with single blanks, because SplitList drops empty words.
    if (IsFile(text)) return text;
    std::vector<std::string> words = SplitList(text, ' ');
    std::string candidate;
    for (const std::string& word : words) {
        if (!candidate.empty()) candidate += ' ';
        candidate += word;
        if (IsFile(candidate)) return candidate;
    }
    return std::string();
}

// Message texts are looked up by id and joined with ", " in the order of the calls.
void AppendSourceName(std::string& text, const char* id) {
    if (!text.empty()) text += ", ";
    text += GetMessageText(id);
}

// Returns empty when no lookup hook is installed, so callers treat a missing hook like an unset
// variable.
std::string GetEnv(const char* name) { return g_pfnGetEnvVar ? g_pfnGetEnvVar(name) : std::string(); }

// Shared by the three handlers of the usage file's parser.
struct SUsageParse {
    // machine receives the directories. text gathers the current element's character data, which
    // expat may deliver in several pieces. inFile tells whether the innermost element opened was
    // "file".
    CScanMachine* machine = nullptr;
    std::string text;
    bool inFile = false;
};

// Each start tag clears the gathered text, so only text after the last opening tag counts. Only an
// element named exactly "file" sets inFile.
void XMLCALL UsageStartElement(void* data, const XML_Char* name, const XML_Char**) {
    auto* state = static_cast<SUsageParse*>(data);
    state->text.clear();
    state->inFile = std::string(name) == "file";
}

void XMLCALL UsageCharacterData(void* data, const XML_Char* text, int length) {
    // Appends each chunk, because one element's text can arrive over several calls.
    if (length > 0) static_cast<SUsageParse*>(data)->text.append(text, static_cast<size_t>(length));
}

void XMLCALL UsageEndElement(void* data, const XML_Char*) {
    auto* state = static_cast<SUsageParse*>(data);
    // The UTF-8 text is converted to the local code page. Only a file that still exists adds its
    // folder, so stale entries in the usage data add nothing.
    if (state->inFile && !state->text.empty()) {
        const std::string path = Utf8ToAnsi(state->text);
        if (IsFile(path)) state->machine->AddScanDirectory(DirectoryOf(path));
    }
    state->text.clear();
}

}  // namespace

// In force from the start; which folders it names is known only once they
// are checked where the walk reaches them (until then no volume is one of them).
bool CScanMachine::IsPathsOptionInForce() const {
    // Both must hold: the configuration allows command-line overrides, and the command line gives
    // scan paths.
    return m_Config.m_AllowCmdLineOverride && m_CmdLine.HasScanPaths();
}

bool CScanMachine::IsPathsOptionRoot(const std::string& root) const {
    // Each ";" item is compared exactly and case-sensitively with the drive root, so only roots
    // written literally in the option are selected.
    for (const std::string& item : SplitList(m_CmdLine.m_ScanPaths, ';'))
        if (item == root) return true;
    return false;
}

bool CScanMachine::IsSoftwareScanFinished() const {
    // When software is not collected, the scan counts as finished from the start.
    return !m_Config.Collects(kCollectSoftware) || m_Scope.IsAtEnd();
}

bool CScanMachine::AddVolume(const CQSEBaseDrive* drive, const CHwIndex* mountPointItem, int32_t media) {
    bool mediaSelected;
    // Under -paths, only the option's roots are selected. Otherwise the configured media set is
    // tested with the explicit media, or with the drive's own media when media is the default -1.
    if (IsPathsOptionInForce()) mediaSelected = IsPathsOptionRoot(drive->GetRoot());
    else mediaSelected = m_Config.m_DriveMedia.IsSet(media >= 0 ? media : drive->GetMedia());
    bool scan = mediaSelected;
    // Scanning by the sources walks only the directories they name.
    if (mediaSelected && m_Config.m_ScanByShortcuts && !m_Config.m_ShortcutOptions.IsSet(kOptionClassicDriveScan))
        scan = false;
    // Unselected volumes are inserted too. AddScanDirectory can then place a source directory on
    // them, and AddDirectoryToVolume can read their selection. The function returns true in every
    // case.
    m_Scope.Insert(std::make_unique<CScanVolume>(scan, mediaSelected, mountPointItem, drive));
    return true;
}

void CScanMachine::UpdateDirectoryScanList() {
    // Directories are placed on volumes already in the scope, so AddVolume calls belong before
    // this one. A path whose volume is missing is kept only when its root is longer than a drive
    // letter.
    if (!m_Config.Collects(kCollectSoftware)) return;
    const bool pathsInForce = IsPathsOptionInForce();
    // The configured sources apply only when scanning by shortcuts without -paths. The -paths list
    // and the override rules' include directories are added in either case, the override list even
    // under -paths.
    if (m_Config.m_ScanByShortcuts && !pathsInForce) {
        if (m_Config.m_ScanByEnvironment) AddEnvironmentDirectories();
        if (!m_Config.m_ShortcutLocation.IsEmpty()) AddShortcutDirectories();
        if (m_Config.m_ScanByServices) AddServiceDirectories();
        if (m_Config.HasFlag(kCfgFlagProcessJavaHome)) AddJavaHomeDirectories();
        if (m_Config.HasFlag(kCfgFlagScanProgramFiles)) AddProgramFilesDirectory();
        if (m_Config.m_ScanByFileAssociations) AddAssociatedDirectories();
        if (m_Config.m_ScanByUsage) AddUsageDirectories(m_UsageDataFile);
        if (m_Config.HasFlag(kCfgFlagScanInstalledApps)) AddInstalledApplicationDirectories();
    }
    if (pathsInForce) AddScanPathList(m_CmdLine.m_ScanPaths);
    if (m_pOverrideRules) AddScanPathList(m_pOverrideRules->GetIncludeDirs());
}

void CScanMachine::AddEnvironmentDirectories() {
    for (const std::string& name : SplitList(m_Config.m_EnvironmentVariables, ';')) {
        // For each configured name, all stored environment names are enumerated afresh. The first
        // case-insensitive match supplies a value, which is read as a ";" list; later entries with
        // the same name are ignored because of the break.
        CHwItemEnumerator names(*m_HwRoot, kIdOSEnvironmentName, nullptr);
        for (bool more = names.First(); more; more = names.Next()) {
            CParameters value;
            std::unique_ptr<CHwIndex> index = names.GetCurrentIndex(value);
            if (!index || !EqualNoCase(value.ToString(), name)) continue;
            std::string text = m_HwRoot->GetValueText(kIdOSEnvironmentValue, index.get());
            if (!text.empty()) AddScanPathList(text);
            break;
        }
    }
}

void CScanMachine::AddShortcutDirectories() {
    CHwItemEnumerator bases(*m_HwRoot, kIdShortcutBasePath, nullptr);
    for (bool more = bases.First(); more; more = bases.Next()) {
        CParameters value;
        std::unique_ptr<CHwIndex> index = bases.GetCurrentIndex(value);
        if (!index) continue;
        std::string target = value.ToString();
        std::string remaining = m_HwRoot->GetValueText(kIdShortcutRemainingPath, index.get());
        // The stored base path plus the remaining path gives the shortcut's target.
        if (!remaining.empty()) target = WithPathSeparator(target) + remaining;

        // "C:\Apps\tool.exe" splits into directory "C:\Apps", name "tool.exe" and extension "exe".
        // A target with no separator, or with its only separator at index 0, leaves the directory
        // empty and is skipped.
        const size_t cut = FindLastPathSeparator(target);
        std::string directory = cut == std::string::npos ? std::string() : target.substr(0, cut);
        std::string name = cut == std::string::npos ? target : target.substr(cut + 1);
        const size_t dot = CPathCharacters(name).FindLast('.');
        std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
        if (directory.empty()) continue;

        CParameters location;
        // Entries with no stored location are skipped. So are location values other than the four
        // mapped below.
        if (!m_HwRoot->GetValue(kIdShortcutLocation, index.get(), location)) continue;
        int32_t place = -1, profile = -1;
        switch (location.GetEnum()) {
            case 0: place = kLocationDesktop; profile = kProfileCurrentUser; break;
            case 11: place = kLocationStartMenu; profile = kProfileCurrentUser; break;
            case 22: place = kLocationStartMenu; profile = kProfileAllUsers; break;
            case 25: place = kLocationDesktop; profile = kProfileAllUsers; break;
            default: continue;
        }
        // The entry must pass both bit sets: its place in m_ShortcutLocation and its profile in
        // m_ShortcutProfile.
        if (!m_Config.m_ShortcutLocation.IsSet(place) || !m_Config.m_ShortcutProfile.IsSet(profile)) continue;
        // Extensions are compared case-insensitively with each listed item. SplitList drops empty
        // items, so a target without an extension never passes while the limit is on.
        if (m_Config.m_LimitByExtensions) {
            bool listed = false;
            for (const std::string& item : SplitList(m_Config.m_ShortcutExtensions, ';'))
                if (EqualNoCase(item, extension)) listed = true;
            if (!listed) continue;
        }
        AddScanDirectory(directory);
    }
}

void CScanMachine::AddServiceDirectories() {
    CHwItemEnumerator files(*m_HwRoot, kIdServiceFileName, nullptr);
    for (bool more = files.First(); more; more = files.Next()) {
        CParameters value;
        // Only the enumerated value is needed, and the index serves just to tell whether an entry
        // was found.
        if (!files.GetCurrentIndex(value)) continue;
        std::string text = value.ToString();
        if (text.empty()) continue;
        if (text[0] == '"') {
            // An unterminated quote keeps everything after the opening quote.
            size_t close = text.find('"', 1);
            text = text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        }
        text = StripNtPathPrefix(text);
        // A leading "\" marks an environment-variable name: "\SystemRoot\system32\x.sys" becomes
        // the variable's folder plus "system32\x.sys". Without a further "\", the text becomes the
        // folder alone. When the variable is unset, the text stays without its leading "\".
        if (!text.empty() && text[0] == '\\') {
            text.erase(0, 1);
            const size_t cut = CPathCharacters(text).Find('\\');
            std::string variable = GetEnv(text.substr(0, cut).c_str());
            if (!variable.empty())
                text = WithPathSeparator(variable) + (cut == std::string::npos ? std::string() : text.substr(cut + 1));
        } else if (text.size() >= 3 && text[1] != ':') {
            std::string systemRoot = GetEnv("SystemRoot");
            if (!systemRoot.empty()) text = WithPathSeparator(systemRoot) + text;
        }
        // The shortest existing prefix drops the arguments that follow the program's path.
        std::string file = FindExistingFilePrefix(text);
        if (!file.empty()) AddScanDirectory(DirectoryOf(file));
    }
}

#ifndef _WIN32
// Outside Windows, the Java home source adds no directories.
void CScanMachine::AddJavaHomeDirectories() {}
#endif

void CScanMachine::AddUsageDirectories(const std::string& fileName) {
    // A missing name or missing file adds nothing. wxZLIB_AUTO reads both gzip and zlib input, and
    // the parser's deleter frees it on every return.
    if (fileName.empty() || !IsFile(fileName)) return;
    wxFileInputStream file(fileName);
    if (!file.IsOk()) return;
    wxZlibInputStream in(file, wxZLIB_AUTO);
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr),
                                                                                    XML_ParserFree);
    if (!parser) return;
    SUsageParse state;
    state.machine = this;
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), UsageStartElement, UsageEndElement);
    XML_SetCharacterDataHandler(parser.get(), UsageCharacterData);
    char buffer[4096];
    for (;;) {
        // LastRead gives the bytes actually read; it is zero at the end of the stream or on a read
        // error. A zero count makes the next XML_Parse call the final one, which ends the loop.
        in.Read(buffer, sizeof buffer);
        const size_t n = in.LastRead();
        const bool last = n == 0;
        // A parser error ends the source with what was found before it.
        if (XML_Parse(parser.get(), buffer, static_cast<int>(n), last) == XML_STATUS_ERROR || last) break;
    }
}

void CScanMachine::AddProgramFilesDirectory() {
    std::string folder = WinGetSpecialFolder(kCsidlProgramFiles);
    // A failed lookup is logged and adds nothing.
    if (folder.empty()) {
        LogDebug("%s: SHGetFolderPath failed to retrieve 'program files' path", "CScanMachine::UpdateDirectoryScanList");
        return;
    }
    AddScanDirectory(folder);
}

void CScanMachine::AddAssociatedDirectories() {
    // Each directory in g_AssociatedDirs is added in its stored order.
    for (const std::string& directory : g_AssociatedDirs) AddScanDirectory(directory);
}

void CScanMachine::AddInstalledApplicationDirectories() {
    const char* method = "CScanMachine::UpdateDirectoryScanList";
    // m_pPackageInfo must be set and loaded before UpdateDirectoryScanList runs. Otherwise this
    // source is logged and skipped.
    if (!m_pPackageInfo || !m_pPackageInfo->IsLoaded()) {
        LogDebug("%s: CPackageInfo has not been loaded yet, check the logic of the code.", method);
        return;
    }
    std::vector<std::string> directories;
    m_pPackageInfo->GetDirectories(directories);
    for (const std::string& directory : directories) {
        AddScanDirectory(directory);
        LogTrace("%s: Directory %s added to scan list.", method, directory.c_str());
    }
}

void CScanMachine::AddScanPathList(const std::string& text) {
    // An item that names an existing file stands for that file's folder.
    for (const std::string& item : SplitList(text, ';')) AddScanDirectory(NormaliseScanPath(item));
}

void CScanMachine::AddScanDirectory(const std::string& path) { AddScanDirectory(path, 0); }

void CScanMachine::AddScanDirectory(const std::string& given, int32_t depth) {
    // Empty paths are ignored. The depth guard stops the recursion that reparse points start.
    if (given.empty() || depth > kMaxLinkDepth) return;
    std::string path = given;
    // A bare drive such as "C:" is kept as it is. Any other path is made absolute against the
    // current directory.
    if (!(path.size() == 2 && path[1] == ':')) {
        std::error_code ec;
        path = NormalizeWindowsPath(path, OSNarrowPath(std::filesystem::current_path(ec)));
    }
    // Drops one trailing separator: "C:\dir\" becomes "C:\dir", and "C:\" becomes "C:".
    if (path.size() > 2 && EndsWithPathSeparator(path)) path.pop_back();

    std::string resolved;
    // A reparse point is also added as its resolved target, one level deeper, unless it resolves
    // to itself. The link path is still placed below. Any other path is replaced by its real path
    // when that resolves.
    if (OSIsReparsePoint(path)) {
        if (OSRealPath(path, resolved) && ComparePaths(resolved, path) != 0) AddScanDirectory(resolved, depth + 1);
    } else if (OSRealPath(path, resolved) && !resolved.empty()) {
        path = resolved;
    }

    CScanVolume* found = nullptr;
    // Takes the first volume whose root or UNC name is a path prefix. For a substituted drive S:
    // with target "C:\work", "S:\src" becomes "C:\work\src" and the search runs again.
    for (int32_t pass = 0; pass <= kMaxLinkDepth && !found; ++pass) {
        for (size_t i = 0; i < m_Scope.GetCount(); ++i) {
            const CQSEBaseDrive& drive = m_Scope.GetAt(i).GetDrive();
            if (IsPathPrefix(path, drive.GetRoot()) ||
                (!drive.GetUNCName().empty() && IsPathPrefix(path, drive.GetUNCName()))) {
                found = &m_Scope.GetAt(i);
                break;
            }
        }
        if (!found || found->GetDrive().GetMedia() != kMediaSubst || path.size() < 2) break;
        // A substituted drive's directories belong to the volume of the real path.
        path = found->GetDrive().GetSubstTarget() + path.substr(2);
        found = nullptr;
    }

    // With no volume found, a lettered root ("C:", two characters) is dropped, while a longer root
    // such as a share gets a new drive. That drive uses the longest matching mount item, or a new
    // network one. The scope takes ownership of the drive. A drive whose UNC name comes out empty
    // is dropped.
    const std::string root = GetPathRoot(path);
    if (!found) {
        if (root.size() <= 2) return;
        std::unique_ptr<CHwIndex> item = FindMountPointItem(path);
        if (!item) item = AddMountPointItem(root, kDriveTypeDeviceDriven, kMediaNetwork);
        auto share = std::make_unique<CQSEUNCNameDrive41>('\0', 0, 0, kDriveTypeDeviceDriven, root);
        share->SetMedia(WinGetDriveMedia(root));
        if (share->GetUNCName().empty()) return;
        AddDirectoryToVolume(m_Scope.KeepDrive(std::move(share)), path, item.get());
        return;
    }

    const CQSEBaseDrive& drive = found->GetDrive();
    // The root plus a separator matches the "C:\" form that AddMountPointItem writes. A path
    // reached through the UNC name is rewritten onto the drive letter: "\\srv\share\tools" on Z:
    // becomes "Z:\tools".
    std::unique_ptr<CHwIndex> item = FindMountPointItem(WithPathSeparator(drive.GetRoot()));
    if (item && !drive.GetUNCName().empty() && IsPathPrefix(path, drive.GetUNCName())) {
        std::string rest = path.substr(drive.GetUNCName().size());
        while (!rest.empty() && IsPathSeparator(rest.front())) rest.erase(0, 1);
        path = drive.GetRoot() + "\\" + rest;
    }
    AddDirectoryToVolume(&drive, path, item.get());
}

std::unique_ptr<CHwIndex> CScanMachine::AddMountPointItem(const std::string& root, int32_t type, int32_t media) {
    // Returns null when the store gives no new instance. "C:" is recorded as mounted at "C:\", and
    // a share at its root as given.
    std::unique_ptr<CHwIndex> item = m_HwRoot->NewInstance(kIdMountPoints, nullptr);
    if (!item) return nullptr;
    // A lettered drive is mounted at its root folder, a share at its root.
    const std::string mountedTo = root.size() == 2 ? root + "\\" : root;
    m_HwRoot->AddString(kIdMountPointMountedTo, item.get(), mountedTo);
    m_HwRoot->AddString(kIdMountPointVolumeDevice, item.get(), root);
    m_HwRoot->AddEnum(kIdMountPointVolumeType, item.get(), type);
    m_HwRoot->AddEnum(kIdMountPointVolumeMedia, item.get(), media);
    return item;
}

void CScanMachine::AddDirectoryToVolume(const CQSEBaseDrive* drive, const std::string& given, const CHwIndex* item) {
    CScanVolume* volume = m_Scope.FindVolumeOf(drive);
    // When excluded drives are not to be scanned and -paths is not in force, directories on a
    // missing or unselected volume are dropped. Otherwise a missing volume is inserted as neither
    // walked nor selected.
    if (m_Config.m_ShortcutOptions.IsSet(kOptionDoNotScanExcludedDrives) && !IsPathsOptionInForce() &&
        (!volume || !volume->IsMediaSelected()))
        return;
    if (!volume) volume = &m_Scope.Insert(std::make_unique<CScanVolume>(false, false, item, drive));
    std::string path = given;
    if (EndsWithPathSeparator(path)) path.pop_back();
    // A path equal to the drive root selects the whole volume; any other path adds just that
    // directory.
    if (ComparePaths(path, drive->GetRoot()) == 0) volume->SelectWholeVolume();
    else volume->AddDirectory(path);
}

// The longest mount path wins: for "D:\mnt\data\x" with mounts "D:\" and "D:\mnt\data", the latter
// is chosen. Only a strictly longer match replaces the best one, so the first of equal lengths
// stays. The result is null when nothing matches.
std::unique_ptr<CHwIndex> CScanMachine::FindMountPointItem(const std::string& path) const {
    std::unique_ptr<CHwIndex> best;
    size_t bestLength = 0;
    CHwItemEnumerator mounts(*m_HwRoot, kIdMountPointMountedTo, nullptr);
    for (bool more = mounts.First(); more; more = mounts.Next()) {
        CParameters value;
        std::unique_ptr<CHwIndex> index = mounts.GetCurrentIndex(value);
        std::string mountedTo = value.ToString();
        if (!index || !IsPathPrefix(path, mountedTo) || mountedTo.size() <= bestLength) continue;
        bestLength = mountedTo.size();
        best = std::move(index);
    }
    return best;
}

std::string CScanMachine::BuildSourceText() const {
    std::string text;
    // Under -paths, the command line is named alone. Otherwise classic comes first, then the other
    // configured sources joined by ", ". The text is empty when none applies.
    if (IsPathsOptionInForce()) return GetMessageText("msg_swsrcCommandLine");
    if (m_Config.m_ShortcutOptions.IsSet(kOptionClassicDriveScan)) text = GetMessageText("msg_swsrcClassic");
    if (m_Config.m_ScanByShortcuts) {
        if (!m_Config.m_ShortcutLocation.IsEmpty()) AppendSourceName(text, "msg_swsrcShortcuts");
        if (m_Config.m_ScanByServices) AppendSourceName(text, "msg_swsrcServices");
        if (m_Config.m_ScanByFileAssociations) AppendSourceName(text, "msg_swsrcFileAssoc");
        if (m_Config.HasFlag(kCfgFlagProcessJavaHome)) AppendSourceName(text, "msg_swsrcJavaHome");
        if (m_Config.HasFlag(kCfgFlagScanProgramFiles)) AppendSourceName(text, "msg_swsrcProgramFiles");
        if (m_Config.m_ScanByEnvironment) AppendSourceName(text, "msg_swsrcEnvVars");
        if (m_Config.m_ScanByUsage) AppendSourceName(text, "msg_swsrcUsage");
    }
    return text;
}

void CScanMachine::ReportScanVolumes() {
    bool any = false;
    // The header is logged once, before the first walked volume. Each line gives the volume's root
    // and the size of its directory list; counts below two read "item", as in " (1 item)", and
    // larger ones read " (2 items)".
    for (size_t i = 0; i < m_Scope.GetCount(); ++i) {
        const CScanVolume& volume = m_Scope.GetAt(i);
        if (!volume.IsScanned()) continue;
        if (!any) LogMsg("msg_swScanningTheseS", BuildSourceText().c_str());
        any = true;
        std::string line = "  " + volume.GetDrive().GetRoot();
        const CSortedPathArray* list = volume.GetDirectories();
        if (list) {
            char count[48];
            snprintf(count, sizeof count, " (%u item%s)", static_cast<unsigned>(list->GetCount()),
                     list->GetCount() < 2 ? "" : "s");
            line += count;
        }
        LogMessage("%s", line.c_str());
        // The directories are listed one by one only when the command line asks for them.
        if (list && m_CmdLine.m_ShowDirs)
            for (const std::string& directory : list->GetPaths()) LogMessage(" Dir: %s", directory.c_str());
    }
    if (any) return;
    // When no volume is walked, -paths gets its own message. Otherwise the message gives how many
    // volumes the scope holds.
    if (IsPathsOptionInForce()) {
        LogMsg("msg_swNoVolumesScanned");
    } else {
        char count[24];
        // 24 characters hold the 20 digits of the largest 64-bit count plus its terminator.
        snprintf(count, sizeof count, "%lu", static_cast<unsigned long>(m_Scope.GetCount()));
        LogMsg("msg_swNothingToScanS", count);
    }
}

void CScanMachine::StoreMountPointScanStatistics(const CQSESoftwareScanStatus& status) {
    if (!m_Config.Collects(kCollectSoftware)) return;
    // The counts go onto whatever volume the scope holds as current at the call. A volume without
    // a mount-point item gets nothing.
    const CScanVolume* volume = m_Scope.GetCurrent();
    if (!volume || !volume->GetMountPointItem()) return;
    const CHwIndex* item = volume->GetMountPointItem();
    // The walk's counts run on over all volumes; a volume gets what was
    // counted while it was walked.
    const CQSESoftwareScanStatus::SCounts counts = status.GetVolumeCounts();
    // The store's in-use marking is cleared around the additions and put back only when it had
    // been set.
    const bool wasInUse = m_HwRoot->IsMarkedInUse();
    if (wasInUse) m_HwRoot->MarkDefinitionsInUse(false);
    m_HwRoot->AddInt(kIdScannedFiles, item, counts.files);
    m_HwRoot->AddInt(kIdScannedDirectories, item, counts.directories);
    // Bytes become whole MiB, rounded down: 1,572,864 bytes give 1. Files, directories and MiB are
    // always written, even when zero, while the archive counts are written only when nonzero.
    m_HwRoot->AddInt(kIdMBScanned, item, static_cast<int64_t>(counts.bytes / 1048576u));
    if (counts.filesInArchives) m_HwRoot->AddInt(kIdScannedFilesInArchives, item, counts.filesInArchives);
    if (counts.archiveDirectories) m_HwRoot->AddInt(kIdScannedDirsInArchives, item, counts.archiveDirectories);
    if (counts.archives) m_HwRoot->AddInt(kIdScannedArchives, item, counts.archives);
    m_HwRoot->AddEnum(kIdMountPointScanned, item, 1);
    if (wasInUse) m_HwRoot->MarkDefinitionsInUse(true);
}
