/*
 * Stores a text as its length in 1 to 4 little-endian bytes, then the text bytes, then a NUL. The
 * code passed alongside holds the number of length bytes minus one. EncodeValue picks the smallest
 * count that fits, PayloadSize checks that a stored value lies within the available bytes, and
 * DecodeValue rebuilds the text.
 */
#include "core/StringEncoder.h"

#include <cstring>

#include "core/Parameters.h"

namespace {

// The text length from the payload, -1 when the length bytes do not fit.
int64_t ReadLength(const uint8_t* payload, int32_t available, int32_t code) {
    int32_t bytes = (code & 3) + 1;
    if (bytes > available) return -1;
    uint32_t length = 0;
    for (int32_t i = bytes - 1; i >= 0; --i) length = (length << 8) | payload[i];
    return length;
}

}  // namespace

int32_t CStringEncoder::EncodeValue(const CParameters& value, uint8_t* out, int32_t capacity, int32_t* code) const {
    const std::string& text = value.GetText();
    uint64_t length = text.size();
    // For example, a 300-byte text needs 2 length bytes (300 is at least 0x100), gets code 1, and
    // takes 2 + 300 + 1 = 303 bytes.
    int32_t bytes = length < 0x100 ? 1 : length < 0x10000 ? 2 : length < 0x1000000 ? 3 : 4;
    *code = bytes - 1;
    // The sum is compared in 64 bits, so the length bytes, the text and the NUL cannot overflow
    // before the capacity test.
    if (length > 0xFFFFFFFFull || static_cast<uint64_t>(bytes) + length + 1 > static_cast<uint64_t>(capacity))
        return -1;
    for (int32_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(length >> (8 * i));
    if (length) std::memcpy(out + bytes, text.data(), length);
    out[bytes + length] = 0;
    return static_cast<int32_t>(bytes + length + 1);
}

int32_t CStringEncoder::PayloadSize(const uint8_t* payload, int32_t available, int32_t code) const {
    int64_t length = ReadLength(payload, available, code);
    if (length < 0) return -1;
    int64_t size = (code & 3) + 1 + length + 1;
    return size <= available ? static_cast<int32_t>(size) : -1;
}

bool CStringEncoder::DecodeValue(const uint8_t* payload, int32_t available, int32_t code, CParameters& p) const {
    int64_t length = ReadLength(payload, available, code);
    int32_t bytes = (code & 3) + 1;
    if (length < 0 || bytes + length > available) return false;
    const char* text = reinterpret_cast<const char*>(payload + bytes);
    // Reading stops at the first NUL within the stored length, so a text with an embedded NUL
    // comes back cut there. The closing NUL is not required for decoding.
    const void* nul = std::memchr(text, 0, static_cast<size_t>(length));
    size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : static_cast<size_t>(length);
    p.SetString(std::string(text, n));
    return true;
}
