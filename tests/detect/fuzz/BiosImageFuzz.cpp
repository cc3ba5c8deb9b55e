// libFuzzer harness: any bytes as the F000h segment (and, repeated, the
// option-ROM area) of the BIOS image, through every image reader of the
// BIOS step and the image's SMBIOS source.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwRoot.h"
#include "detect/firmware/BiosImage.h"
#include "detect/firmware/BiosStep.h"
#include "detect/firmware/FirmwareSources.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CDataFile(g_HwDefinitions).ReadHwDefinitions(TM_DEFINITIONS_FILE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FreeBiosImage();
    if (size == 0) return 0;
    // The input fills the top of the image (its last bytes at FFFFFh) and,
    // once more, the option-ROM area from C0000h.
    const size_t top = size > 0x10000 ? 0x10000 : size;
    CopyIntoBiosImage(0x100000 - static_cast<uint32_t>(top), data + (size - top), top);
    CopyIntoBiosImage(0xC0000, data, size > 0x30000 ? 0x30000 : size);
    std::string line;
    ExtractBiosTextLine(data, size, line);
    ParseBiosDate(std::string(reinterpret_cast<const char*>(data), size > 16 ? 16 : size));
    CHwRoot store(g_HwDefinitions);
    CBiosStep step(store);
    SBiosStepSwitches on;
    step.Run(SBiosRegistryValues(), on, nullptr);
    FreeBiosImage();
    return 0;
}
