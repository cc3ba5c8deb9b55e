/*
 * Builds and queries the process-wide set of device driver files. DoDetection opens the platform
 * and walks devices from 0 until SelectDevice fails. For each device it adds the resolved targets
 * of its file queue; when none were added, it adds the service's binary or <system
 * dir>\<service>.sys instead. Each candidate goes through StripNtPathPrefix and is taken as it
 * stands if absolute, else tried under the Windows folder, then the system folder. Only existing
 * files enter the set, kept lower-cased and sorted. The set is built at most once until
 * ForgetDeviceDriverFiles drops it.
 */
#include "detect/os/DeviceDriverFiles.h"

#include <algorithm>
#include <memory>

#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "core/TextHelpers.h"
#include "detect/os/DriverFileDetection.h"

namespace {

constexpr char kSystemRootPrefix[] = "\\SystemRoot\\";
// Length without the terminating NUL: 12 characters.
constexpr size_t kSystemRootLength = sizeof kSystemRootPrefix - 1;

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::unique_ptr<CDeviceDriverFileDetection>& Detection() {
    // The function-local static makes one set per process, shared by every caller of the accessor.
    static std::unique_ptr<CDeviceDriverFileDetection> detection;
    return detection;
}

}  // namespace

bool CDeviceDriverFileDetection::IsAbsolutePath(const std::string& path) {
    // Only a letter drive followed by a separator, or a leading double backslash, counts; "C:foo"
    // and "\foo" are relative here.
    if (path.size() >= 3 && IsLetter(path[0]) && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) return true;
    return path.size() >= 3 && path[0] == '\\' && path[1] == '\\';
}

std::string CDeviceDriverFileDetection::JoinPath(const std::string& dir, const std::string& path) {
    std::string joined = dir;
    // Exactly one backslash joins the parts: it is added only when dir does not end in one, and
    // path's leading backslashes are dropped. E.g. "C:\Windows" and "\system32\x.sys" give
    // "C:\Windows\system32\x.sys".
    if (joined.empty() || !CPathCharacters(joined).IsAt(joined.size() - 1, '\\')) joined += '\\';
    size_t skip = 0;
    while (skip < path.size() && path[skip] == '\\') ++skip;
    return joined + path.substr(skip);
}

void CDeviceDriverFileDetection::DoDetection(IDriverFilePlatform& platform, DriverFileProgress progress,
                                             void* context) {
    // A failed Open leaves the members untouched, and Close is not called.
    if (!platform.Open()) return;
    m_Platform = &platform;
    m_Progress = progress;
    m_Context = context;
    // The first failing SelectDevice ends the walk, so devices must be numbered without gaps.
    for (uint32_t device = 0; platform.SelectDevice(device); ++device) ListDriverFiles();
    // The platform and callback are held only during the walk; clearing them keeps later calls
    // from reaching a closed platform.
    m_Progress = nullptr;
    m_Context = nullptr;
    m_Platform = nullptr;
    platform.Close();
}

void CDeviceDriverFileDetection::ListDriverFiles() {
    // Counted per device: a device whose queue gives nothing falls back to
    // its service even when the device before it had files.
    m_FileCount = 0;
    std::vector<std::string> targets;
    if (m_Platform->ScanDeviceFileQueue(targets))
        for (const std::string& target : targets) AddResolvedFile(target);
    if (m_FileCount != 0) return;
    LogDebug("%s, m_FileCount is 0", "CDeviceDriverFileDetection::ListDriverFiles");
    ListServiceFile();
}

void CDeviceDriverFileDetection::ListServiceFile() {
    std::string name, binaryPath;
    m_Platform->GetDeviceService(name, binaryPath);
    if (!binaryPath.empty()) {
        AddResolvedFile(binaryPath);
        return;
    }
    // With no binary path, the file is taken as <system directory>\<name>.sys, and it enters the
    // set only if it exists.
    AddResolvedFile(JoinPath(m_Platform->GetSystemDirectory(), name + ".sys"));
}

void CDeviceDriverFileDetection::AddResolvedFile(const std::string& imagePath) {
    const std::string path = StripNtPathPrefix(imagePath);
    if (path.empty()) return;
    // A relative path is never taken as it stands: it would name a file
    // below whatever folder the scanner happens to run in.
    if (IsAbsolutePath(path)) {
        AddFileIfExists(path);
        return;
    }
    // The Windows folder is tried before the system folder, and the first existing file wins, so a
    // relative path adds at most one file.
    if (AddFileIfExists(JoinPath(m_Platform->GetWindowsDirectory(), path))) return;
    if (AddFileIfExists(JoinPath(m_Platform->GetSystemDirectory(), path))) return;
    // The size check keeps the bare prefix from producing a join with an empty remainder.
    if (path.size() > kSystemRootLength && StartsWithNoCase(path, kSystemRootPrefix))
        AddFileIfExists(JoinPath(m_Platform->GetWindowsDirectory(), path.substr(kSystemRootLength)));
}

bool CDeviceDriverFileDetection::AddFileIfExists(const std::string& path) {
    if (!m_Platform->FileExists(path)) return false;
    Add(path);
    return true;
}

void CDeviceDriverFileDetection::Add(const std::string& path) {
    // Folded as the package index folds its paths.
    std::string key = AsciiLowerCase(path);
    // Binary insertion keeps m_Files sorted and free of duplicates, which Contains relies on for
    // binary_search.
    auto at = std::lower_bound(m_Files.begin(), m_Files.end(), key);
    if (at == m_Files.end() || *at != key) m_Files.insert(at, std::move(key));
    // The count rises even for a duplicate, so a device whose files are all in the set already
    // does not fall back to its service.
    ++m_FileCount;
    if (m_Progress) m_Progress(m_Context);
}

bool CDeviceDriverFileDetection::Contains(const std::string& path) const {
    return std::binary_search(m_Files.begin(), m_Files.end(), AsciiLowerCase(path));
}

void CollectDeviceDriverFilesFrom(IDriverFilePlatform& platform, DriverFileProgress progress, void* context) {
    // An existing set is kept, and a later call does nothing, even with another platform or
    // callback.
    if (Detection()) return;
    Detection() = std::make_unique<CDeviceDriverFileDetection>();
    Detection()->DoDetection(platform, progress, context);
}

const CDeviceDriverFileDetection* GetDeviceDriverFileDetection() { return Detection().get(); }

void ForgetDeviceDriverFiles() { Detection().reset(); }

bool IsDeviceDriverFile(const std::string& path) {
    const CDeviceDriverFileDetection* detection = GetDeviceDriverFileDetection();
    // An empty path is never a member, whatever the set holds.
    return detection && !path.empty() && detection->Contains(path);
}

#ifndef _WIN32
// No device installer here: the set stays uncollected.
void CollectDeviceDriverFiles(DriverFileProgress, void*) {}
#endif
