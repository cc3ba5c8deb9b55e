// Dates: whole seconds since 1970 as 8 bytes, or 8 bytes 0xFF for no date.
#pragma once
#include "core/Encoder.h"

class CDateEncoder : public CEncoder {
public:
    bool DecodeValue(const uint8_t* payload, int32_t available, int32_t code, CParameters& p) const override;

protected:
    int32_t EncodeValue(const CParameters& value, uint8_t* out, int32_t capacity, int32_t* code) const override;
    int32_t PayloadSize(const uint8_t*, int32_t available, int32_t) const override { return available >= 8 ? 8 : -1; }
};
