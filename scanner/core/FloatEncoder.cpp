/*
 * Stores a double as its 8 IEEE 754 bytes, lowest-order byte first, whatever the host byte order.
 */
#include "core/FloatEncoder.h"

#include <cstring>

#include "core/Parameters.h"

int32_t CFloatEncoder::EncodeValue(const CParameters& value, uint8_t* out, int32_t capacity, int32_t* code) const {
    *code = 0;
    // The code is always 0, and fewer than 8 bytes of room returns -1.
    if (capacity < 8) return -1;
    double d = value.GetFloat();
    uint64_t bits;
    // memcpy copies the bits without aliasing problems; for example, 1.0 is 0x3FF0000000000000 and
    // is written as 00 00 00 00 00 00 F0 3F.
    std::memcpy(&bits, &d, sizeof bits);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
    return 8;
}

bool CFloatEncoder::DecodeValue(const uint8_t* payload, int32_t available, int32_t, CParameters& p) const {
    if (available < 8) return false;
    uint64_t bits = 0;
    // Bytes are read from the highest-order one down, the reverse of the write.
    for (int i = 7; i >= 0; --i) bits = (bits << 8) | payload[i];
    double d;
    std::memcpy(&d, &bits, sizeof d);
    p.SetFloat(d);
    return true;
}
