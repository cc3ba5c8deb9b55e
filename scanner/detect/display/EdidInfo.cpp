/*
 * Decodes one EDID base block. The constructor copies up to kBlockSize bytes, then derives the
 * vendor code, the display descriptors and finally the serial text; FormSerialText reads both the
 * vendor code and any serial descriptor, so that order is needed. GetMode numbers the modes across
 * the established bitmap, then the eight standard timing codes, then any 0xFA descriptors, so an
 * index names the same mode on every call. GetModeCount probes indices until one fails.
 */
#include "detect/display/EdidInfo.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

constexpr size_t kDescriptorOffsets[] = {72, 90, 108};
constexpr size_t kDescriptorSize = 18;
constexpr size_t kStandardTimings = 38;
constexpr int32_t kStandardTimingCount = 8;
constexpr int32_t kDescriptorTimingCount = 6;
constexpr uint8_t kTagSerial = 0xFF, kTagAscii = 0xFE, kTagRange = 0xFD, kTagName = 0xFC, kTagTimings = 0xFA;

struct SEstablishedTiming {
    uint16_t width, height, refresh;
};

// Bit t of (byte35:byte36:byte37) >> 7.
constexpr SEstablishedTiming kEstablished[] = {
    {1152, 870, 75}, {1280, 1024, 75}, {1024, 768, 75}, {1024, 768, 70}, {1024, 768, 60}, {1024, 768, 87},
    {832, 624, 75},  {800, 600, 75},   {800, 600, 72},  {800, 600, 60},  {800, 600, 56},  {640, 480, 75},
    {640, 480, 72},  {640, 480, 67},   {640, 480, 60},  {720, 400, 88},  {720, 400, 70},
};
constexpr int32_t kEstablishedCount = static_cast<int32_t>(sizeof kEstablished / sizeof kEstablished[0]);

int32_t RoundedRatio(int32_t width, int32_t numerator, int32_t denominator) {
    // Rounds width times numerator over denominator to the nearest whole number: 1280 at 4:5 gives
    // (10240 + 5) / 10 = 1024.
    return (width * numerator * 2 + denominator) / (denominator * 2);
}

void AppendUnlessSame(std::string& to, const std::string& text) {
    // Appends unless the text so far equals the new piece, so a repeated descriptor does not
    // double the text while different pieces join.
    if (to != text) to += text;
}

}  // namespace

CEdidInfo::CEdidInfo(const uint8_t* data, size_t size) {
    const size_t n = data ? std::min(size, kBlockSize) : 0;
    if (n) std::memcpy(m_Raw, data, n);
    m_Complete = n == kBlockSize;
    if (m_Complete)
        m_ExtensionsPresent = static_cast<int32_t>(std::min<size_t>(m_Raw[126], (size - kBlockSize) / kBlockSize));
    DecodeVendorCode();
    DecodeDescriptors();
    FormSerialText();
}

bool CEdidInfo::HasHeader() const {
    static const uint8_t kHeader[8] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    return std::memcmp(m_Raw, kHeader, sizeof kHeader) == 0;
}

bool CEdidInfo::IsChecksumValid() const {
    uint8_t sum = 0;
    for (uint8_t b : m_Raw) sum = static_cast<uint8_t>(sum + b);
    // A short copy is never valid, even if its bytes happen to sum to zero.
    return m_Complete && sum == 0;
}

uint16_t CEdidInfo::GetProductCode() const { return static_cast<uint16_t>(m_Raw[10] | (m_Raw[11] << 8)); }

uint32_t CEdidInfo::GetSerialNumber() const {
    return uint32_t{m_Raw[12]} | (uint32_t{m_Raw[13]} << 8) | (uint32_t{m_Raw[14]} << 16) | (uint32_t{m_Raw[15]} << 24);
}

int32_t CEdidInfo::GetPixelClock10kHz() const { return m_Raw[54] | (m_Raw[55] << 8); }

void CEdidInfo::DecodeVendorCode() {
    const uint32_t word = (uint32_t{m_Raw[8]} << 8) | m_Raw[9];
    m_VendorCode.clear();
    // Bytes 8 and 9 form a big-endian word of three five-bit letters with 1 as 'A': 0x0421 gives
    // "AAA".
    for (int shift : {10, 5, 0}) m_VendorCode += static_cast<char>(((word >> shift) & 31) + 0x40);
}

bool CEdidInfo::IsDescriptor(size_t offset, uint8_t tag) const {
    return m_Raw[offset] == 0 && m_Raw[offset + 1] == 0 && m_Raw[offset + 3] == tag;
}

void CEdidInfo::DecodeDescriptors() {
    for (size_t offset : kDescriptorOffsets) {
        // Slots whose first two bytes are not zero hold timings rather than display descriptors
        // and are skipped.
        if (m_Raw[offset] != 0 || m_Raw[offset + 1] != 0) continue;
        const uint8_t* d = m_Raw + offset;
        const std::string text = EdidDescriptorText(d + 5, kDescriptorSize - 5);
        switch (d[3]) {
        case kTagName: AppendUnlessSame(m_MonitorName, text); break;
        case kTagRange: DecodeRangeLimits(d); break;
        case kTagAscii: AppendUnlessSame(m_AsciiText, text); break;
        case kTagSerial: AppendUnlessSame(m_SerialText, text); break;
        default: break;
        }
    }
}

void CEdidInfo::DecodeRangeLimits(const uint8_t* d) {
    // Byte 9 is in units of 10, so 17 becomes 170.
    m_MaxPixelClock = d[9] * 10;
    m_MinVRate = d[5];
    m_MaxVRate = d[6];
    m_MinHRate = d[7];
    m_MaxHRate = d[8];
    // EDID 1.4 lets byte 4 add 255 to rates beyond one byte; earlier
    // revisions keep that byte zero.
    if (GetRevision() < 4) return;
    const uint8_t offsets = d[4];
    if (offsets & 0x02) {
        m_MaxVRate += 255;
        if (offsets & 0x01) m_MinVRate += 255;
    }
    if (offsets & 0x08) {
        m_MaxHRate += 255;
        if (offsets & 0x04) m_MinHRate += 255;
    }
}

void CEdidInfo::FormSerialText() {
    const uint32_t n = GetSerialNumber();
    char buffer[32];
    if (!m_SerialText.empty()) {
        if (m_VendorCode == "SAM") {
            const char prefix[4] = {static_cast<char>(m_Raw[15]), static_cast<char>(m_Raw[14]),
                                    static_cast<char>(m_Raw[13]), static_cast<char>(m_Raw[12])};
            // The four serial-number bytes, high byte first, are prepended only when all of them
            // are letters or digits.
            if (std::all_of(prefix, prefix + 4, [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
                m_SerialText = std::string(prefix, 4) + m_SerialText;
        } else if (m_VendorCode == "ACR" && m_SerialText.size() == 12) {
            std::snprintf(buffer, sizeof buffer, "%8.8lX", static_cast<unsigned long>(n));
            // A 12-character ACR serial gets the serial number inserted as eight hex digits after
            // its first 8 characters, giving 20 characters.
            m_SerialText = m_SerialText.substr(0, 8) + buffer + m_SerialText.substr(8);
        }
        return;
    }
    // Without a descriptor serial, 0 and 0xFFFFFFFF count as no serial and leave the text empty.
    if (n == 0 || n == 0xFFFFFFFFu) return;
    if (m_VendorCode == "SUN") {
        const int16_t low = static_cast<int16_t>(m_Raw[14] | (m_Raw[15] << 8));
        // Bytes 12 and 13 as characters, then bytes 14-15 read as a signed 16-bit number printed
        // with at least four digits.
        std::snprintf(buffer, sizeof buffer, "%04ld", static_cast<long>(low));
        m_SerialText = std::string{static_cast<char>(m_Raw[12]), static_cast<char>(m_Raw[13])} + buffer;
    } else {
        std::snprintf(buffer, sizeof buffer, "%lu", static_cast<unsigned long>(n));
        m_SerialText = buffer;
    }
}

int32_t CEdidInfo::GetMode(int32_t mode, int32_t component) const {
    if (mode < 0 || component < kModeWidth || component > kModeRefresh) return -1;
    // Shifting the 24 bits of bytes 35-37 right by 7 leaves 17 bits; bit t matches
    // kEstablished[t], so bit 0 is byte 37's top bit.
    const uint32_t established = ((uint32_t{m_Raw[35]} << 16) | (uint32_t{m_Raw[36]} << 8) | m_Raw[37]) >> 7;
    for (int32_t t = 0; t < kEstablishedCount; ++t) {
        if (!(established & (1u << t))) continue;
        // mode counts down over each present mode and reaches zero at the wanted one.
        if (mode-- == 0) {
            const SEstablishedTiming& e = kEstablished[t];
            return component == kModeWidth ? e.width : component == kModeHeight ? e.height : e.refresh;
        }
    }
    const int32_t revision = GetRevision();
    auto fromCodes = [&](size_t offset, int32_t count) -> int32_t {
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t b0 = m_Raw[offset + 2 * i], b1 = m_Raw[offset + 2 * i + 1];
            if (IsUnusedStandardTiming(b0, b1)) continue;
            if (mode-- == 0) return DecodeStandardTiming(b0, b1, component, revision);
        }
        return -1;
    };
    int32_t value = fromCodes(kStandardTimings, kStandardTimingCount);
    if (value != -1 || mode < 0) return value;
    for (size_t offset : kDescriptorOffsets) {
        if (!IsDescriptor(offset, kTagTimings)) continue;
        value = fromCodes(offset + 5, kDescriptorTimingCount);
        if (value != -1 || mode < 0) return value;
    }
    return -1;
}

int32_t CEdidInfo::GetModeCount() const {
    int32_t n = 0;
    while (GetMode(n, kModeWidth) != -1) ++n;
    return n;
}

// Any first byte of 0 or 1 marks the two-byte slot unused.
bool IsUnusedStandardTiming(uint8_t b0, uint8_t b1) { return (b0 == 0x01 && b1 == 0x01) || b0 <= 0x01; }

int32_t DecodeStandardTiming(uint8_t b0, uint8_t b1, int32_t component, int32_t revision) {
    // Example: b0 0x81 and b1 0x80 give width 129 * 8 + 248 = 1280, aspect bits 10 for 4:5 so
    // height 1024, and refresh 0 + 60 = 60.
    const int32_t width = b0 * 8 + 248;
    switch (component) {
    case CEdidInfo::kModeWidth: return width;
    case CEdidInfo::kModeRefresh: return (b1 & 63) + 60;
    case CEdidInfo::kModeHeight:
        switch (b1 >> 6) {
        // Aspect bits 00 mean 1:1 before revision 3 and 16:10 from revision 3 on.
        case 0: return revision >= 3 ? RoundedRatio(width, 10, 16) : width;
        case 1: return RoundedRatio(width, 3, 4);
        case 2: return RoundedRatio(width, 4, 5);
        default: return RoundedRatio(width, 9, 16);
        }
    default: return -1;
    }
}

std::string EdidDescriptorText(const uint8_t* bytes, size_t size) {
    std::string text;
    if (!bytes) return text;
    // At most 13 bytes are taken; a newline or NUL ends the text earlier, and trailing spaces are
    // kept.
    for (size_t i = 0; i < size && i < 13; ++i) {
        if (bytes[i] == '\n' || bytes[i] == 0) break;
        text += static_cast<char>(bytes[i]);
    }
    return text;
}
