// libFuzzer harness: any bytes as ATA IDENTIFY data, then matched against the
// device texts that the first bytes make.
#include <cstddef>
#include <cstdint>
#include <string>

#include "detect/storage/DeviceIdentity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CIdeIdentity identities[2];
    ParseIdentifyData(data, size, identities[0]);
    if (size > 1) ParseIdentifyData(data + 1, size - 1, identities[1]);
    const std::string text = TrimDeviceText(data, size < 24 ? size : 24);
    MatchIdeSerial(text, text.substr(0, text.size() / 2), identities, size & 1);
    SwapBytesAndTrim(data, size);
    return 0;
}
