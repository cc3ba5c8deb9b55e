#include "detect/firmware/DriverPassFiles.h"

#include "core/ScanLogger.h"
#include "core/TempFileList.h"
#include "detect/detector/DetectorHost.h"

namespace {

constexpr char kMethod[] = "CHWWin32::CHWWin32";

// The service's own rights for the scope; the caller's context afterwards.
class CServiceRights {
public:
    explicit CServiceRights(IDetectorHost& host) : m_Host(host) { m_Host.SwitchUserContext(true); }
    ~CServiceRights() { m_Host.SwitchUserContext(false); }
    CServiceRights(const CServiceRights&) = delete;
    CServiceRights& operator=(const CServiceRights&) = delete;

private:
    IDetectorHost& m_Host;
};

// A registered path leaves the delete list only once it is gone.
void Forget(const std::string& path, bool gone) {
    if (gone)
        UnregisterTempFile(path, false);
    else
        LogDebug("%s: cannot remove %s yet; it is removed at exit", kMethod, path.c_str());
}

std::string FileNameOf(const std::string& path) { return path.substr(path.find_last_of("\\/") + 1); }

}  // namespace

void RunDriverPassFiles(IDetectorHost& host, IDriverPassFiles& files) {
    const std::string name = host.CreateTempFileName("scv");
    if (name.empty()) {
        LogDebug("%s: failed to create temp file", kMethod);
        return;
    }
    // The empty file reserves the folder's name; it is on the list until it is gone.
    RegisterTempFile(name);
    const std::string folder = name + ".d";
    std::string driverPath;
    bool extracted = false;
    {
        CServiceRights rights(host);
        const bool created = files.CreateFolder(folder);
        if (created) RegisterTempFile(folder);
        Forget(name, files.RemoveFile(name));
        if (!created) {
            LogWarning("%s: failed to create the driver folder %s", kMethod, folder.c_str());
            return;
        }
        driverPath = folder + "\\" + FileNameOf(name);
        RegisterTempFile(driverPath);
        LogDebug("%s: successfully created temp file: %s", kMethod, driverPath.c_str());
        extracted = host.ExtractDriver(driverPath) == 0;
        if (!extracted) LogWarning("%s: failed to extract NT driver", kMethod);
    }
    files.RunDriverPass(extracted ? driverPath : std::string());
    CServiceRights rights(host);
    if (files.NeedsHelper()) {
        const std::string helper = files.ExtractHelper(folder);
        if (!helper.empty()) {
            files.RunHelper(helper);
            Forget(helper, files.RemoveFile(helper));
        }
    }
    Forget(driverPath, files.RemoveFile(driverPath));
    Forget(folder, files.RemoveFolder(folder));
}
