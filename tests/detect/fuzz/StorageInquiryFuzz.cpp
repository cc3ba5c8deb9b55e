// libFuzzer harness: any bytes as standard INQUIRY data and as a unit serial
// number page.
#include <cstddef>
#include <cstdint>
#include <string>

#include "detect/storage/DeviceIdentity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SInquiryData inquiry;
    ParseStandardInquiry(data, size, inquiry);
    std::string serial;
    ParseUnitSerialPage(data, size, serial);
    TrimDeviceText(data, size);
    return 0;
}
