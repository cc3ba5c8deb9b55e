// libFuzzer harness: firmware bytes and request buffers of any content
// through the driver's rules and walks, as the driver runs them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "MorvikChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t length = static_cast<uint32_t>(size);
    MorvikDmiAnchor anchor;
    // Each further search starts 16 bytes past the last anchor found, so anchors are visited in
    // order and the loop ends at MORVIK_NOT_FOUND.
    for (uint32_t offset = MorvikFindDmiAnchor(data, length, 0, &anchor); offset != MORVIK_NOT_FOUND;
         offset = MorvikFindDmiAnchor(data, length, offset + 16, &anchor)) {
        uint8_t entry[MORVIK_SMBIOS_ENTRY_SIZE];
        // 0x8000 is the limit handed to the table-size check.
        MorvikSmbiosTableFits(&anchor, 0x8000);
        MorvikBuildSmbiosEntry(data, offset, entry);
    }
    MorvikFindBios32Directory(data, length);
    // The output buffer matches the input size, the room given to the option-ROM copy.
    std::vector<uint8_t> output(size);
    MorvikCopyOptionRoms(data, length, output.data());
    // Twelve bytes are needed for the three 32-bit values read at offsets 0, 4 and 8.
    if (size >= 12) {
        MorvikMemoryRequest request;
        MorvikParseMemoryRequest(data, 12, length, &request);
        MorvikIsServiceMappingValid(MorvikReadU32(data), MorvikReadU32(data + 4), MorvikReadU32(data + 8));
    }
    MorvikRegisters registers;
    uint32_t options;
    MorvikParseServiceRequest(data, length, length, &registers, &options);
    return 0;
}
