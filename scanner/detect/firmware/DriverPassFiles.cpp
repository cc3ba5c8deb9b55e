#include "detect/firmware/DriverPassFiles.h"

#include <exception>

#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "core/TempFileList.h"
#include "detect/detector/DetectorHost.h"

namespace {

constexpr char kMethod[] = "CHWWin32::CHWWin32";

// A registered path leaves the delete list only once it is gone.
void Forget(const std::string& path, bool gone) {
    if (gone)
        UnregisterTempFile(path, false);
    else
        LogDebug("%s: cannot remove %s yet; it is removed at exit", kMethod, path.c_str());
}

// The registered paths of one pass that are still to be removed; each is
// emptied once its removal was tried.
struct SPassFiles {
    std::string reserved;
    std::string folder;
    std::string driver;
    std::string helper;
    // The helper's own short folder and the name it was made from.
    std::string shortReserved;
    std::string shortFolder;
    bool AnyLeft() const {
        return !reserved.empty() || !folder.empty() || !driver.empty() || !helper.empty() || !shortReserved.empty() ||
               !shortFolder.empty();
    }
};

void TryRemoveFile(IDriverPassFiles& files, std::string& path) {
    if (path.empty()) return;
    Forget(path, files.RemoveFile(path));
    path.clear();
}

// Runs work; an exception out of it is logged as the failure of what.
template <class Work>
bool RunCatching(const char* what, Work&& work) {
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        LogError("%s: %s failed: %s", kMethod, what, e.what());
    } catch (...) {
        LogError("%s: %s failed", kMethod, what);
    }
    return false;
}

// The folder and the driver made with the service's rights, then the pass;
// false when no folder could be made (no pass ran).
bool MakeFilesAndRunPass(IDetectorHost& host, IDriverPassFiles& files, SPassFiles& made) {
    const std::string folder = made.reserved + ".d";
    std::string driverPath;
    bool extracted = false;
    {
        CSystemContextScope rights(host);
        const bool serviceToken = files.HasServiceToken();
        if (!serviceToken)
            LogError("%s: the driver pass is skipped: the thread does not hold the service's own token", kMethod);
        const bool created = serviceToken && files.CreateFolder(folder);
        if (created) {
            RegisterTempFile(folder);
            made.folder = folder;
        }
        const std::string fileName = FileNameOf(made.reserved);
        TryRemoveFile(files, made.reserved);
        if (!serviceToken) return false;
        if (!created) {
            LogWarning("%s: failed to create the driver folder %s", kMethod, folder.c_str());
            return false;
        }
        driverPath = folder + "\\" + fileName;
        RegisterTempFile(driverPath);
        made.driver = driverPath;
        LogDebug("%s: successfully created temp file: %s", kMethod, driverPath.c_str());
        extracted = host.ExtractDriver(driverPath) == 0;
        if (!extracted) LogWarning("%s: failed to extract NT driver", kMethod);
    }
    files.RunDriverPass(extracted ? driverPath : std::string());
    return true;
}

// The longest name the helper's temporary-name call makes in a folder.
constexpr char kLongestHelperName[] = "\\scrFFFF.tmp";

bool HelperFitsIn(const std::string& folder) { return FitsSixteenBitLoader(folder + kLongestHelperName); }

// "<folder>\scrNNNN.tmp" gives "<folder>\scrNNNN.d": an 8.3 name, as the
// 16-bit loader knows files by their short names.
std::string ShortFolderFor(const std::string& reserved) {
    const size_t name = FindLastPathSeparator(reserved) + 1;
    const size_t dot = reserved.find('.', name);
    return reserved.substr(0, dot) + ".d";
}

// A second admin-only folder for the helper alone, made like the first with
// the service's own rights; empty when none could be made.
std::string MakeShortHelperFolder(IDriverPassFiles& files, SPassFiles& made) {
    if (!files.HasServiceToken()) {
        LogError("%s: the 16-bit helper's folder is not made: the thread does not hold the service's own token",
                 kMethod);
        return std::string();
    }
    const std::string reserved = files.CreateShortTempName();
    if (reserved.empty()) return std::string();
    RegisterTempFile(reserved);
    made.shortReserved = reserved;
    const std::string folder = ShortFolderFor(reserved);
    const bool created = HelperFitsIn(folder) && files.CreateFolder(folder);
    if (created) {
        RegisterTempFile(folder);
        made.shortFolder = folder;
    }
    TryRemoveFile(files, made.shortReserved);
    if (!created) LogDebug("%s: no folder for the 16-bit helper at %s", kMethod, folder.c_str());
    return created ? folder : std::string();
}

// The driver's folder when the helper's path there fits the 16-bit loader,
// else a short one of its own; empty (with a warning) when neither does.
std::string ChooseHelperFolder(IDriverPassFiles& files, SPassFiles& made) {
    if (HelperFitsIn(made.folder)) return made.folder;
    const std::string folder = MakeShortHelperFolder(files, made);
    if (folder.empty())
        LogWarning("%s: the 16-bit helper is not started: its path in %s would pass the %u characters the 16-bit "
                   "loader takes, and no shorter folder could be made for it; the scan has no BIOS image from it",
                   kMethod, made.folder.c_str(), static_cast<unsigned>(kMaxSixteenBitModulePath));
    return folder;
}

void RunHelperIfNeeded(IDriverPassFiles& files, SPassFiles& made) {
    if (!files.NeedsHelper()) return;
    const std::string folder = ChooseHelperFolder(files, made);
    if (folder.empty()) return;
    made.helper = files.ExtractHelper(folder);
    if (made.helper.empty()) return;
    if (!FitsSixteenBitLoader(made.helper)) {
        LogWarning("%s: the 16-bit helper is not started: its path %s passes the %u characters the 16-bit loader "
                   "takes",
                   kMethod, made.helper.c_str(), static_cast<unsigned>(kMaxSixteenBitModulePath));
        return;
    }
    files.RunHelper(made.helper);
}

}  // namespace

bool FitsSixteenBitLoader(const std::string& path) { return !path.empty() && path.size() <= kMaxSixteenBitModulePath; }

void RunDriverPassFiles(IDetectorHost& host, IDriverPassFiles& files) {
    const std::string name = host.CreateTempFileName("scv");
    if (name.empty()) {
        LogDebug("%s: failed to create temp file", kMethod);
        return;
    }
    // The empty file reserves the folder's name; it is on the list until it is gone.
    RegisterTempFile(name);
    SPassFiles made;
    made.reserved = name;
    bool passRan = false;
    const bool passEnded =
        RunCatching("the driver pass", [&] { passRan = MakeFilesAndRunPass(host, files, made); });
    // Its own switch to the service's rights, before the scope below takes them.
    if (!passEnded) files.UnloadDriver();
    if (!passRan && !made.AnyLeft()) return;
    CSystemContextScope rights(host);
    if (passRan) RunCatching("the 16-bit helper", [&] { RunHelperIfNeeded(files, made); });
    TryRemoveFile(files, made.reserved);
    TryRemoveFile(files, made.helper);
    TryRemoveFile(files, made.driver);
    if (!made.folder.empty()) Forget(made.folder, files.RemoveFolder(made.folder));
    TryRemoveFile(files, made.shortReserved);
    if (!made.shortFolder.empty()) Forget(made.shortFolder, files.RemoveFolder(made.shortFolder));
}
