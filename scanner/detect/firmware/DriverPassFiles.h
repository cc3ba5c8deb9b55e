// The files of a driver pass on a 32-bit Windows: a new folder that only
// SYSTEM and the administrators can write, with the driver and the 16-bit
// helper inside. A user the scanner impersonates may neither start an image
// there nor delete anything in it, so the folder is made, the helper started
// and every file and the folder removed with the service's own rights; what
// will not go stays on the delete list for the exit sweep. A pass or helper
// that throws is logged and cleaned up at once: the driver unloaded, the
// files removed. When the folder is too deep for the 16-bit loader, the
// helper gets a second such folder of its own, with a short path.
#pragma once
#include <cstddef>
#include <string>

class IDetectorHost;

class IDriverPassFiles {
public:
    virtual ~IDriverPassFiles() = default;
    // Whether the thread acts with the service's own token (impersonates
    // nobody): only then is the folder made, so that its files are never
    // the user's.
    virtual bool HasServiceToken() = 0;
    // A new folder; false when it exists already or cannot be made.
    virtual bool CreateFolder(const std::string& path) = 0;
    // Each true when nothing is left at path afterwards.
    virtual bool RemoveFolder(const std::string& path) = 0;
    virtual bool RemoveFile(const std::string& path) = 0;
    // The driver pass proper (it switches to the service's rights itself);
    // driverPath is empty when the driver could not be written.
    virtual void RunDriverPass(const std::string& driverPath) = 0;
    // Removes what a pass that ended early left of the driver (device, DOS
    // name, service, file); it switches to the service's rights itself.
    virtual void UnloadDriver() = 0;
    // After the pass: whether the BIOS image is still missing and wanted.
    virtual bool NeedsHelper() = 0;
    // A new temporary name (an empty file made) in a folder with a short
    // path that no user may write in its own right (the Windows directory's
    // "Temp"): the helper's second folder is named after it when the first
    // is too deep for the 16-bit loader. Unregistered; empty when none.
    virtual std::string CreateShortTempName() = 0;
    // Writes the helper into folder (made by CreateFolder) and registers it;
    // its path, or empty.
    virtual std::string ExtractHelper(const std::string& folder) = 0;
    virtual void RunHelper(const std::string& helperPath) = 0;
};

// The whole life of the folder, from the reserved "scv" name to its removal.
void RunDriverPassFiles(IDetectorHost& host, IDriverPassFiles& files);

// Windows' 16-bit loader keeps a module's path in a 128-byte buffer, its NUL
// included: a longer path starts nothing and says nothing.
constexpr size_t kMaxSixteenBitModulePath = 127;
bool FitsSixteenBitLoader(const std::string& path);
