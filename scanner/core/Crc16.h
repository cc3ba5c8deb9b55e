// CRC-16 of the scanner's own binary formats (compressed container, delta
// scan file): polynomial 0x1021, MSB first, no final XOR. Its update feeds the
// byte in at the low end after the table step, so it is not XMODEM.
#pragma once
#include <cstddef>
#include <cstdint>

// Continues crc (0 for a fresh value) over n bytes.
uint16_t Crc16(const void* data, size_t n, uint16_t crc = 0);
