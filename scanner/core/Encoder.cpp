/*
 * Lays out and parses data-store records: a header byte, optional index bytes, then a payload that
 * a type-specific subclass writes. The header packs the index width code in bits 6-7, a one-level
 * index of 0..3 inline in bits 4-5, and the value code in bits 0-3. Depth is not stored in the
 * record, so readers must pass the depth used when writing. ForType hands out one shared encoder
 * per value type, and SameFormat groups the types whose records share a layout.
 */
#include "core/Encoder.h"

#include <algorithm>

#include "core/BitmapStringEncoder.h"
#include "core/DateEncoder.h"
#include "core/EnumIntEncoder.h"
#include "core/EnumStringEncoder.h"
#include "core/FloatEncoder.h"
#include "core/HwIndex.h"
#include "core/IntEncoder.h"
#include "core/Parameters.h"
#include "core/StringEncoder.h"

namespace {

// Maps a width code to bytes per index level; code 0 writes no index bytes.
constexpr int32_t kWidthBytes[4] = {0, 1, 2, 4};

// Width code of an index: 0 when it is stored in the header (or absent).
int32_t WidthCode(const CHwIndex* index) {
    int32_t levels = index ? index->GetLevelCount() : 0;
    if (levels == 0) return 0;
    uint32_t highest = 0;
    for (int32_t level = 1; level <= levels; ++level)
        highest = std::max(highest, static_cast<uint32_t>(index->GetAt(level)));
    // Levels are compared as unsigned, so a negative level takes 4 bytes. A single level 2 gives
    // code 0 (inline), and levels (5, 300) give code 2, two bytes each.
    if (levels == 1 && highest <= 3) return 0;
    if (highest < 0x100) return 1;
    if (highest < 0x10000) return 2;
    return 3;
}

uint32_t ReadLE(const uint8_t* p, int32_t n) {
    uint32_t v = 0;
    // Little-endian: p[0] is the least significant byte.
    for (int32_t i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

const CEncoder* CEncoder::ForType(int32_t type) {
    // Function-local statics are built once on first use and shared by all callers.
    static const CStringEncoder s_String;
    static const CIntEncoder s_Int;
    static const CEnumStringEncoder s_EnumString;
    static const CEnumIntEncoder s_EnumInt;
    static const CBitmapStringEncoder s_Bitmap;
    static const CFloatEncoder s_Float;
    static const CDateEncoder s_Date;
    switch (type) {
    case CParameters::kString: return &s_String;
    case CParameters::kHex:
    case CParameters::kInt: return &s_Int;
    case CParameters::kEnum: return &s_EnumString;
    case CParameters::kEnumTextId: return &s_EnumInt;
    case CParameters::kBitmap: return &s_Bitmap;
    case CParameters::kFloat: return &s_Float;
    case CParameters::kDate:
    case CParameters::kDateTime: return &s_Date;
    default: return nullptr;
    }
}

bool CEncoder::SameFormat(int32_t typeA, int32_t typeB) {
    auto family = [](int32_t t) {
        switch (t) {
        case CParameters::kString: return 1;
        case CParameters::kHex:
        case CParameters::kInt:
        case CParameters::kEnum:
        case CParameters::kEnumTextId:
        case CParameters::kBitmap: return 2;
        case CParameters::kFloat: return 3;
        case CParameters::kDate:
        case CParameters::kDateTime: return 4;
        default: return 0;
        }
    };
    // Types outside the known families never match, not even themselves.
    return family(typeA) != 0 && family(typeA) == family(typeB);
}

int32_t CEncoder::Encode(const CHwIndex* index, uint8_t* buffer, int32_t capacity, const CParameters& value) const {
    int32_t levels = index ? index->GetLevelCount() : 0;
    int32_t width = WidthCode(index);
    // 64-bit arithmetic keeps the capacity check from overflowing.
    int64_t headerSize = 1 + static_cast<int64_t>(kWidthBytes[width]) * levels;
    if (!buffer || headerSize > capacity) return 0;
    uint8_t header = static_cast<uint8_t>(width << 6);
    if (width == 0 && levels == 1) header |= static_cast<uint8_t>((index->GetAt(1) & 3) << 4);
    uint8_t* p = buffer + 1;
    for (int32_t level = 1; width != 0 && level <= levels; ++level) {
        uint32_t n = static_cast<uint32_t>(index->GetAt(level));
        for (int32_t b = 0; b < kWidthBytes[width]; ++b) *p++ = static_cast<uint8_t>(n >> (8 * b));
    }
    int32_t code = 0;
    int32_t payload = EncodeValue(value, p, capacity - static_cast<int32_t>(headerSize), &code);
    if (payload < 0) return 0;
    // The header byte is written only after the payload fits, and only the low four bits of the
    // value code are kept.
    buffer[0] = static_cast<uint8_t>(header | (code & 0x0F));
    return static_cast<int32_t>(headerSize) + payload;
}

int32_t CEncoder::HeaderAndIndexSize(const uint8_t* record, int32_t available, int32_t depth) {
    if (available < 1 || depth < 0) return 0;
    // Header 0x80 (width code 2) with depth 3 gives 1 + 3*2 = 7 bytes.
    int64_t size = 1 + static_cast<int64_t>(kWidthBytes[record[0] >> 6]) * depth;
    return size <= available ? static_cast<int32_t>(size) : 0;
}

int32_t CEncoder::ReadIndex(const uint8_t* record, int32_t available, int32_t depth, CHwIndex& out) {
    int32_t size = HeaderAndIndexSize(record, available, depth);
    if (size == 0) return 0;
    int32_t width = record[0] >> 6;
    if (width == 0) {
        // Only a one-level index keeps its number in the header.
        for (int32_t level = 1; level <= depth; ++level) out.SetAt(level, depth == 1 ? (record[0] >> 4) & 3 : 0);
        return size;
    }
    const uint8_t* p = record + 1;
    for (int32_t level = 1; level <= depth; ++level, p += kWidthBytes[width])
        out.SetAt(level, static_cast<int32_t>(ReadLE(p, kWidthBytes[width])));
    return size;
}

std::unique_ptr<CHwIndex> CEncoder::Decode(const uint8_t* record, int32_t available, int32_t depth,
                                           CParameters& p) const {
    auto index = std::make_unique<CHwIndex>(depth);
    int32_t size = ReadIndex(record, available, depth, *index);
    if (size == 0) return nullptr;
    // The value code comes from the low four bits of the header.
    if (!DecodeValue(record + size, available - size, record[0] & 0x0F, p)) return nullptr;
    return index;
}

int32_t CEncoder::RecordSize(const uint8_t* record, int32_t available, int32_t depth) const {
    int32_t size = HeaderAndIndexSize(record, available, depth);
    if (size == 0) return 0;
    int32_t payload = PayloadSize(record + size, available - size, record[0] & 0x0F);
    if (payload < 0) return 0;
    return size + payload;
}
