// Texts: 1 to 4 little-endian length bytes (code = count - 1), the bytes, a NUL.
#pragma once
#include "core/Encoder.h"

class CStringEncoder : public CEncoder {
public:
    bool DecodeValue(const uint8_t* payload, int32_t available, int32_t code, CParameters& p) const override;

protected:
    int32_t EncodeValue(const CParameters& value, uint8_t* out, int32_t capacity, int32_t* code) const override;
    int32_t PayloadSize(const uint8_t* payload, int32_t available, int32_t code) const override;
};
