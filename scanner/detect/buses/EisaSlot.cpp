/*
 * Decodes a fixed-size EISA slot record into its four-byte id and its NUL-terminated type text,
 * then splits the id into a three-letter vendor code and a product number.
 */
#include "detect/buses/EisaSlot.h"

namespace {

constexpr size_t kIdOffset = 8;
constexpr size_t kTypeOffset = 47;
constexpr size_t kTypeLength = 80;

}  // namespace

bool DecodeEisaRecord(const uint8_t* data, size_t size, SEisaSlot& slot) {
    // The type field ends at offset 47 + 80 = 127, so a 128-byte record always holds both fields.
    if (!data || size < kEisaRecordSize) return false;
    const uint8_t* id = data + kIdOffset;
    slot.id = static_cast<uint32_t>(id[0]) | static_cast<uint32_t>(id[1]) << 8 | static_cast<uint32_t>(id[2]) << 16 |
              static_cast<uint32_t>(id[3]) << 24;
    const char* text = reinterpret_cast<const char*>(data + kTypeOffset);
    size_t length = 0;
    while (length < kTypeLength && text[length] != '\0') ++length;
    slot.type.assign(text, length);
    return true;
}

uint32_t EisaVendorId(uint32_t id) {
    // The first two id bytes form a big-endian word of three 5-bit letters.
    const uint32_t w = (id & 0xFF) << 8 | (id >> 8 & 0xFF);
    // Each 5-bit value plus 0x40 gives a letter. For example, id 0x4304 makes w = 0x0443, so the
    // values are 1, 2 and 3, giving 0x414243, which is "ABC".
    return ((w >> 10 & 31) + 0x40) << 16 | ((w >> 5 & 31) + 0x40) << 8 | ((w & 31) + 0x40);
}

// For example, id 0x12344304 gives 0x123400.
uint32_t EisaCardId(uint32_t id) { return (id >> 16) << 8; }
