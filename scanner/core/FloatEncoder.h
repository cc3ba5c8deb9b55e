// Floating values: the 8 bytes of the IEEE 754 double, little-endian.
#pragma once
#include "core/Encoder.h"

class CFloatEncoder : public CEncoder {
public:
    bool DecodeValue(const uint8_t* payload, int32_t available, int32_t code, CParameters& p) const override;

protected:
    int32_t EncodeValue(const CParameters& value, uint8_t* out, int32_t capacity, int32_t* code) const override;
    // Every payload is exactly 8 bytes; when fewer are available the size is -1, so a truncated
    // record is never decoded.
    int32_t PayloadSize(const uint8_t*, int32_t available, int32_t) const override { return available >= 8 ? 8 : -1; }
};
