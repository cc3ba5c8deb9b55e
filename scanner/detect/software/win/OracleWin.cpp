/*
 * Runs the Oracle product detection: a detector over a shared path finder, which locates
 * inventories with ReadOracleInstLoc, finds the applications, also reads file data when its test
 * flag is on, then serializes the homes it found into the store. Files it reports reach the host's
 * package info through a callback, which stays empty when there is no package info.
 */
#include <memory>

#include "core/win/Registry.h"
#include "detect/cpu/VirtualMachine.h"
#include "detect/cpu/win/VirtualMachineWin.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/software/OraInventory.h"
#include "detect/software/PackageInfo.h"
#include "detect/software/win/OracleWin.h"

std::string ReadOracleInstLoc(const std::string& key) {
    uint32_t type = 0;
    if (WinGetWin64Architecture() == kWin64None) return WinRegGetValue(key, "inst_loc", &type, false);
    std::string value = WinRegGetValue(key, "inst_loc", &type, true);
    if (value.empty()) value = WinRegGetValue32(key, "inst_loc", &type);
    return value;
}

namespace {

constexpr int32_t kTestInstalledAppsFileData = 52;

COraPathFinder& GetOraPathFinder() {
    // Built on first use and kept for the life of the process, so every detection shares one
    // finder.
    static COraPathFinder finder(ReadOracleInstLoc);
    return finder;
}

}  // namespace

void CHWWin32::DetectOracleProducts(CHwIndex& index, CAppInfoHash&) {
    auto detector = std::make_unique<COraDetect>(GetOraPathFinder());
    detector->DetectApplications();
    if (IsTestOn(kTestInstalledAppsFileData)) detector->DetectFileData();
    const std::vector<SOraHome> homes = detector->GetHomes();
    AddPackageFileFn addFile;
    if (CPackageInfo* packages = GetHost().GetPackageInfo())
        addFile = [packages](const std::string& path, int32_t instance) { packages->AddFileInPackage(path, instance); };
    COraHwSerializer serializer(GetStore(), homes, &index, addFile);
    detector->Serialize(&serializer);
}
