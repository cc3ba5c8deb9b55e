// libFuzzer harness: any bytes as an SMBIOS table (with a made-up entry
// record) and as the raw block of WMI / the firmware table, through the
// decoder into a data store and the asset tag.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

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
    // The table in a buffer of its own size, so any read past it is caught.
    const size_t length = size > 0xFFFF ? 0xFFFF : size;
    std::unique_ptr<uint8_t[]> table(new uint8_t[length ? length : 1]);
    if (length) memcpy(table.get(), data, length);
    uint8_t dmi[16] = {'_', 'D', 'M', 'I', '_'};
    dmi[6] = static_cast<uint8_t>(length);
    dmi[7] = static_cast<uint8_t>(length >> 8);
    dmi[12] = dmi[13] = 0xFF;
    CHwRoot store(g_HwDefinitions);
    CSmbiosTable(dmi, table.get()).DecodeInto(store);
    GetSmbiosAssetTag(table.get(), dmi);

    if (SetDriverSmbiosFromRawBlock(data, size)) {
        uint8_t entry[kSmbiosEntrySize];
        if (const uint8_t* copy = GetDriverSmbiosTable(entry)) {
            CHwRoot again(g_HwDefinitions);
            CSmbiosTable(entry + kSmbiosDmiOffset, copy).DecodeInto(again);
        }
    }
    ResetFirmwareSources();
    return 0;
}
