/*
 * Encodes a 64-bit integer as a value code plus a payload. The eight listed constants become codes
 * 8 to 15 and carry no payload. Any other value is stored as its significant low-order bytes,
 * little-endian, with the code equal to the byte count minus 1. Decoding reverses this, keeps a
 * hex-typed parameter hex, and lets Convert adapt the result.
 */
#include "core/IntEncoder.h"

#include "core/Parameters.h"

namespace {

int32_t ByteCount(uint32_t v) {
    if (v >> 24) return 4;
    if (v >> 16) return 3;
    if (v >> 8) return 2;
    return 1;
}

}  // namespace

int32_t CIntEncoder::CodeOf(uint64_t value, int32_t* payloadBytes) {
    *payloadBytes = 0;
    switch (value) {
    case 0: return 8;
    case 1: return 9;
    case 2: return 10;
    case 3: return 11;
    case 255: return 12;
    case 65535: return 13;
    case 0xFFFFFFFFull: return 14;
    case ~0ull: return 15;
    default: break;
    }
    uint32_t high = static_cast<uint32_t>(value >> 32);
    // Example: 0x1234 needs 2 bytes and gets code 1. 0x100000000 has a high word of 1, so it takes
    // 5 bytes and gets code 4.
    int32_t n = high ? 4 + ByteCount(high) : ByteCount(static_cast<uint32_t>(value));
    *payloadBytes = n;
    return n - 1;
}

int32_t CIntEncoder::EncodeValue(const CParameters& value, uint8_t* out, int32_t capacity, int32_t* code) const {
    uint64_t v = static_cast<uint64_t>(value.GetInteger());
    int32_t n = 0;
    *code = CodeOf(v, &n);
    // A buffer that is too small gives -1 and nothing is written, although *code is already set.
    if (n > capacity) return -1;
    for (int32_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
    return n;
}

int32_t CIntEncoder::PayloadSize(const uint8_t*, int32_t available, int32_t code) const {
    int32_t n = code < 8 ? code + 1 : 0;
    return n <= available ? n : -1;
}

bool CIntEncoder::DecodeValue(const uint8_t* payload, int32_t available, int32_t code, CParameters& p) const {
    static const uint64_t kConstants[8] = {0, 1, 2, 3, 255, 65535, 0xFFFFFFFFull, ~0ull};
    uint64_t v = 0;
    if (code >= 8) {
        v = kConstants[code & 7];
    } else {
        if (code + 1 > available) return false;
        // Reads from the last byte down, so payload[0] ends up as the low byte.
        for (int32_t i = code; i >= 0; --i) v = (v << 8) | payload[i];
    }
    if (p.GetType() == CParameters::kHex)
        p.SetHex(static_cast<int64_t>(v));
    else
        p.SetInt(static_cast<int64_t>(v));
    Convert(p);
    return true;
}
