/*
 * Writes a date as whole seconds since 1970 in eight little-endian bytes and reads it back;
 * decoding multiplies by 1000, so 1500 ms returns as 1000 ms.
 */
#include "core/DateEncoder.h"

#include "core/Parameters.h"

int32_t CDateEncoder::EncodeValue(const CParameters& value, uint8_t* out, int32_t capacity, int32_t* code) const {
    *code = 0;
    if (capacity < 8) return -1;
    int64_t ms = value.GetDate();
    uint64_t stored = ~0ull;
    // Negative dates and dates at or past INT32_MAX seconds are written as the all-ones filler.
    if (ms >= 0 && ms / 1000 < 0x7FFFFFFF) stored = static_cast<uint64_t>(ms / 1000);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(stored >> (8 * i));
    return 8;
}

bool CDateEncoder::DecodeValue(const uint8_t* payload, int32_t available, int32_t, CParameters& p) const {
    if (available < 8) return false;
    uint64_t stored = 0;
    for (int i = 7; i >= 0; --i) stored = (stored << 8) | payload[i];
    // The filler is "no date"; scaled by 1000 it would read as a moment of 1969.
    int64_t ms = stored == ~0ull ? CParameters::kNoDate : static_cast<int64_t>(stored) * 1000;
    if (p.GetType() == CParameters::kDate)
        p.SetDate(ms);
    else
        p.SetDateTime(ms);
    return true;
}
