/*
 * Decodes what devices answer about themselves into text fields, cutting every read at the number
 * of bytes actually returned. Text is trimmed at its end of blanks and unprintable bytes, and ATA
 * strings are byte-swapped per word first. A matcher then pairs an IDENTIFY serial with a SCSI
 * device by comparing model and firmware prefixes.
 */
#include "detect/storage/DeviceIdentity.h"

#include <algorithm>

#include "core/LittleEndian.h"

namespace {

// Space counts as not printable here, so trailing blanks are trimmed along with control bytes.
bool IsPrintable(uint8_t c) { return c > 0x20 && c < 0x7F; }

// bytes [from, from + n) of data when all of them were returned, else empty.
std::string FieldText(const uint8_t* data, size_t length, size_t from, size_t n) {
    // A field that starts past the end is empty, and one that runs over is cut: with length 20,
    // from 16 and n 16, four bytes are kept.
    if (from >= length) return std::string();
    return TrimDeviceText(data + from, std::min(n, length - from));
}

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string TrimDeviceText(const uint8_t* bytes, size_t n) {
    if (!bytes) return std::string();
    while (n > 0 && !IsPrintable(bytes[n - 1])) --n;
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

std::string SwapBytesAndTrim(const uint8_t* bytes, size_t n) {
    if (!bytes) return std::string();
    // An odd n loses its last byte: with n 5 only 4 bytes are swapped, so "eTts" plus one more
    // byte reads "Test".
    std::vector<uint8_t> swapped(n & ~size_t{1});
    for (size_t i = 0; i + 1 < n; i += 2) {
        swapped[i] = bytes[i + 1];
        swapped[i + 1] = bytes[i];
    }
    return TrimDeviceText(swapped.data(), swapped.size());
}

bool ParseStandardInquiry(const uint8_t* data, size_t length, SInquiryData& out) {
    // Reset first, so a false return leaves the defaults in place.
    out = SInquiryData();
    if (!data || length == 0) return false;
    out.peripheralType = data[0] & 0x1F;
    out.vendor = FieldText(data, length, 8, 8);
    out.product = FieldText(data, length, 16, 16);
    out.revision = FieldText(data, length, 32, 4);
    out.vendorAndProduct = FieldText(data, length, 8, 24);
    return true;
}

bool ParseUnitSerialPage(const uint8_t* data, size_t length, std::string& serial) {
    serial.clear();
    if (!data || length < 4 || data[1] != 0x80) return false;
    // The length is byte 3 alone, capped at the bytes that follow the header.
    const size_t n = std::min<size_t>(data[3], length - 4);
    std::string text(reinterpret_cast<const char*>(data + 4), n);
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return true;
    // Trailing blanks and zero bytes are both cut; an all-blank page returns true with an empty
    // serial.
    const size_t last = text.find_last_not_of(std::string(" \0", 2));
    serial = last == std::string::npos || last < first ? std::string() : text.substr(first, last - first + 1);
    return true;
}

void ParseIdentifyData(const uint8_t* data, size_t length, CIdeIdentity& out) {
    out = CIdeIdentity();
    if (!data) return;
    auto field = [&](size_t from, size_t n) {
        // Unlike the inquiry fields, each field here is all or nothing. Byte offsets 20, 46 and 54
        // are words 10, 23 and 27.
        return from + n <= length ? SwapBytesAndTrim(data + from, n) : std::string();
    };
    // Serials are often right-aligned: the blanks before them are no part of them.
    out.serial = field(20, 20);
    out.serial.erase(0, out.serial.find_first_not_of(' ') == std::string::npos ? out.serial.size()
                                                                               : out.serial.find_first_not_of(' '));
    out.firmware = field(46, 8);
    out.model = field(54, 40);
}

std::string MatchIdeSerial(const std::string& vendorAndProduct, const std::string& revision,
                           const CIdeIdentity identities[2], uint32_t deviceIndex) {
    const auto matches = [&](const CIdeIdentity& id) {
        return StartsWith(id.model, vendorAndProduct) && StartsWith(id.firmware, revision);
    };
    const bool first = matches(identities[0]), second = matches(identities[1]);
    // When both identities match, the first device takes identity 0 and any later one takes
    // identity 1. A single match wins whatever the index.
    if (first) return second && deviceIndex > 0 ? identities[1].serial : identities[0].serial;
    if (second) return identities[1].serial;
    return std::string();
}

std::vector<SScsiUnit> ParseAdapterInquiry(const uint8_t* data, size_t returned, const SAdapterInquiryLayout& l) {
    std::vector<SScsiUnit> units;
    if (!data || returned <= l.busCountOffset) return units;
    const uint32_t buses = data[l.busCountOffset];
    for (uint32_t bus = 0; bus < buses; ++bus) {
        const size_t record = l.busDataOffset + bus * l.busDataSize;
        // A bus record that was not wholly returned ends the whole list, not just that bus.
        if (record + l.busDataSize > returned) break;
        const uint32_t count = data[record + l.busUnitCountOffset];
        size_t offset = LoadLe32(data + record + l.busInquiryOffsetOffset);
        for (uint32_t n = 0; n < count && offset != 0; ++n) {
            // Checked before subtracting, so the difference never wraps; the whole unit header
            // must fit.
            if (offset > returned || returned - offset < l.unitInquiryDataOffset) break;
            const uint8_t* unit = data + offset;
            SScsiUnit u;
            u.pathId = unit[l.unitPathIdOffset];
            u.targetId = unit[l.unitTargetIdOffset];
            u.lun = unit[l.unitLunOffset];
            const size_t available = returned - offset - l.unitInquiryDataOffset;
            // With the default layout, a unit at offset 20 of 40 returned bytes has 8 inquiry
            // bytes left, so a declared length of 36 keeps 8.
            const size_t length = std::min<size_t>(LoadLe32(unit + l.unitInquiryLengthOffset), available);
            u.inquiry.assign(unit + l.unitInquiryDataOffset, unit + l.unitInquiryDataOffset + length);
            units.push_back(std::move(u));
            offset = LoadLe32(unit + l.unitNextOffsetOffset);
        }
    }
    return units;
}
