// 64-bit integers: common constants in the value code, others in their minimal bytes.
#pragma once
#include "core/Encoder.h"

class CIntEncoder : public CEncoder {
public:
    bool DecodeValue(const uint8_t* payload, int32_t available, int32_t code, CParameters& p) const override;

    // The value code and the payload byte count of a value.
    static int32_t CodeOf(uint64_t value, int32_t* payloadBytes);

protected:
    int32_t EncodeValue(const CParameters& value, uint8_t* out, int32_t capacity, int32_t* code) const override;
    int32_t PayloadSize(const uint8_t* payload, int32_t available, int32_t code) const override;
    // Turns the decoded integer into the subclass's value type.
    virtual void Convert(CParameters&) const {}
};
