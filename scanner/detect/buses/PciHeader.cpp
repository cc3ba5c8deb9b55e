/*
 * Pulls vendor, device, revision, class and header-type fields out of a 64-byte PCI configuration
 * header, at their standard offsets, and maps a base class to a card class through a fixed table.
 */
#include "detect/buses/PciHeader.h"

#include <iterator>

#include "core/LittleEndian.h"

namespace {

// Index: PCI base class; value: hwCardClass.
constexpr int32_t kCardClassOfBase[] = {5, 2, 0, 1, 12, 17, 3, 18, 21, 13, 19, 20, 22, 14, 23, 15, 24, 16};

}  // namespace

bool DecodePciHeader(const uint8_t* data, size_t size, SPciHeader& header) {
    if (!data || size < kPciHeaderSize) return false;
    header.vendorId = LoadLe16(data + 0);
    header.deviceId = LoadLe16(data + 2);
    header.revision = data[8];
    header.progIf = data[9];
    header.subClass = data[10];
    header.baseClass = data[11];
    header.headerType = data[14];
    return true;
}

int32_t CardClassOfPciBaseClass(uint32_t baseClass) {
    // The table has 18 entries, so base class 18 and above, as well as 0xFF, fall back to 5.
    return baseClass < std::size(kCardClassOfBase) ? kCardClassOfBase[baseClass] : 5;
}
