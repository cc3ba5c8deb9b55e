// The BIOS step on Windows: the registry values of the system description
// key, then the platform-neutral decisions over the image and SMBIOS sources.
#include <string>

#include "core/win/Registry.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/firmware/BiosStep.h"
#include "detect/firmware/BiosImage.h"

namespace {

enum : int32_t { kTestPnp = 1, kTestBiosExtensions = 29, kTestSmbios = 30, kTestKestonAssetTag = 31 };

const char kSystemKey[] = "HKEY_LOCAL_MACHINE\\HARDWARE\\DESCRIPTION\\System";

// A multi-string value (SystemBiosVersion often is one) counts up to its
// first NUL, as a text.
std::string ReadSystemValue(const char* name) {
    std::string value = WinRegGetValue(kSystemKey, name, nullptr, false);
    const size_t nul = value.find('\0');
    if (nul != std::string::npos) value.resize(nul);
    return value;
}

std::string ReadSystemIdentifier() { return ReadSystemValue("Identifier"); }

}  // namespace

int32_t CHWWin32::VDetectBIOS() {
    SBiosRegistryValues registry;
    registry.identifier = ReadSystemValue("Identifier");
    registry.systemBiosVersion = ReadSystemValue("SystemBiosVersion");
    registry.systemBiosDate = ReadSystemValue("SystemBiosDate");
    registry.videoBiosVersion = ReadSystemValue("VideoBiosVersion");
    SBiosStepSwitches on;
    on.pnp = IsTestOn(kTestPnp);
    on.smbios = IsTestOn(kTestSmbios);
    on.extensions = IsTestOn(kTestBiosExtensions);
    on.kestonAssetTag = IsTestOn(kTestKestonAssetTag);
    CBiosStep(GetStore()).Run(registry, on, ReadSystemIdentifier);
    return 0;
}
