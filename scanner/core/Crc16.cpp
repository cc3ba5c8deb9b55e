/*
 * Builds the 0x1021 table once on first use. For each byte, the high byte of crc indexes the
 * table, and the data byte is XORed in at the low end.
 */
#include "core/Crc16.h"

#include <array>

namespace {

std::array<uint16_t, 256> BuildTable() {
    std::array<uint16_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t reg = i << 8;
        for (int bit = 0; bit < 8; ++bit) reg = (reg & 0x8000) ? (reg << 1) ^ 0x1021 : reg << 1;
        table[i] = static_cast<uint16_t>(reg);
    }
    return table;
}

}  // namespace

uint16_t Crc16(const void* data, size_t n, uint16_t crc) {
    static const std::array<uint16_t, 256> table = BuildTable();
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // An empty input returns crc unchanged, so calls chain over pieces.
    for (size_t i = 0; i < n; ++i) crc = static_cast<uint16_t>((crc << 8) ^ table[crc >> 8] ^ p[i]);
    return crc;
}
