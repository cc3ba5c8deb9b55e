// libFuzzer harness: any bytes as a port driver's list of units and their
// inquiry data, each unit's data decoded in turn.
#include <cstddef>
#include <cstdint>

#include "detect/storage/DeviceIdentity.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const SScsiUnit& unit : ParseAdapterInquiry(data, size)) {
        SInquiryData inquiry;
        ParseStandardInquiry(unit.inquiry.data(), unit.inquiry.size(), inquiry);
    }
    return 0;
}
