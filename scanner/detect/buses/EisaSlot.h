// An EISA slot record of the driver pass: the slot's compressed id and the
// type text of its first function, and the card numbers made from the id.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// One record as the driver pass delivers it.
constexpr size_t kEisaRecordSize = 128;

struct SEisaSlot {
    uint32_t id = 0;   // the four id bytes read little-endian
    std::string type;  // at most 80 characters
};

// False (slot untouched) when fewer than kEisaRecordSize bytes are given.
bool DecodeEisaRecord(const uint8_t* data, size_t size, SEisaSlot& slot);

// The three letters of the compressed manufacturer code, one per byte ("ABC" is 0x414243).
uint32_t EisaVendorId(uint32_t id);
// The product number: the id's high 16 bits moved up one byte.
uint32_t EisaCardId(uint32_t id);
