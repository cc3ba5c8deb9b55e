// libFuzzer harness: any bytes as what an ASPI layer wrote into the host
// inquiry block, decoded for the host number the first byte names.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "detect/storage/ScsiScan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    uint8_t block[kAspiRequestSize] = {};
    std::copy(data + 1, data + std::min(size, kAspiRequestSize + 1), block);
    SAspiHostInfo info;
    DecodeAspiHostInquiry(block, data[0], info);
    return 0;
}
