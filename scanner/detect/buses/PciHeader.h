// The fields of a PCI configuration header that the bus step reads, and the
// card class of a PCI base class.
#pragma once
#include <cstddef>
#include <cstdint>

// One header as the driver pass delivers it: the first 64 bytes of a function's configuration space.
constexpr size_t kPciHeaderSize = 64;

struct SPciHeader {
    uint16_t vendorId = 0;
    uint16_t deviceId = 0;
    uint8_t revision = 0;
    uint8_t progIf = 0;
    uint8_t subClass = 0;
    uint8_t baseClass = 0;
    uint8_t headerType = 0;
};

// False (header untouched) when fewer than kPciHeaderSize bytes are given.
bool DecodePciHeader(const uint8_t* data, size_t size, SPciHeader& header);

// Value of hwCardClass for a PCI base class; 5 "Unknown" past the table.
int32_t CardClassOfPciBaseClass(uint32_t baseClass);
