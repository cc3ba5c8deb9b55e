// libFuzzer harness: any bytes as an EDID file (binary or hex text) through
// the monitor decoder, its report and the mode list.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "detect/display/EdidInfo.h"
#include "detect/display/EdidReport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const CEdidInfo raw(data, size);
    DescribeEdid(raw, size);
    const std::vector<uint8_t> bytes = ReadEdidFileBytes(std::string(reinterpret_cast<const char*>(data), size));
    const CEdidInfo edid(bytes.data(), bytes.size());
    for (int32_t m = 0; m < 64; ++m)
        for (int32_t c = -1; c <= 3; ++c) edid.GetMode(m, c);
    DescribeEdid(edid, bytes.size());
    if (size >= 2)
        for (int32_t c = 0; c < 3; ++c) DecodeStandardTiming(data[0], data[1], c, size > 2 ? data[2] : 0);
    EdidDescriptorText(data, size);
    return 0;
}
