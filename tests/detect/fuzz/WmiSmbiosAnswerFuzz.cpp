// libFuzzer harness: any bytes as the WMI "all data" answer that holds the
// raw SMBIOS block, through the driver copy and the decoder into a data store.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "core/DataFile.h"
#include "core/HwDefinitions.h"
#include "core/HwRoot.h"
#include "detect/firmware/FirmwareSources.h"
#include "detect/firmware/SmbiosTable.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    CDataFile(g_HwDefinitions).ReadHwDefinitions(TM_DEFINITIONS_FILE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The answer in a buffer of its own size, so any read past it is caught.
    std::unique_ptr<uint8_t[]> answer(new uint8_t[size ? size : 1]);
    if (size) memcpy(answer.get(), data, size);
    if (SetDriverSmbiosFromWmiAnswer(answer.get(), size)) {
        uint8_t entry[kSmbiosEntrySize];
        if (const uint8_t* table = GetDriverSmbiosTable(entry)) {
            CHwRoot store(g_HwDefinitions);
            CSmbiosTable(entry + kSmbiosDmiOffset, table).DecodeInto(store);
        }
    }
    ResetFirmwareSources();
    return 0;
}
