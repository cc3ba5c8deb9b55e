/*
 * Turns a decoded EDID into ordered name/value lines, and turns a file's contents into EDID bytes.
 * DescribeEdid reads only the getters and public fields of CEdidInfo. It adds an optional line
 * only when the block gives a value, so its output can be set beside other decoders' output line
 * by line. ReadEdidFileBytes either passes binary content through unchanged or scans it line by
 * line. It uses IsHexLine to tell data lines from other text and HexValue to pair digits into
 * bytes.
 */
#include "detect/display/EdidReport.h"

#include <cctype>
#include <cstdio>

#include "detect/display/EdidInfo.h"

namespace {

std::string Number(int64_t value) { return std::to_string(value); }

// True when the line holds only hex digits, blanks, commas and the x of a "0x" prefix. hasDigits
// tells a blank or comma-only line (true with no digits) from a data line. For example, "0x00,
// 0xff" gives true with digits, and "Block 0" gives false.
bool IsHexLine(const std::string& line, bool& hasDigits) {
    hasDigits = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(line[i]);
        if (std::isxdigit(c)) {
            hasDigits = true;
        } else if (c == 'x' && i > 0 && line[i - 1] == '0') {
            continue;  // "0x" before a byte
        } else if (!std::isspace(c) && c != ',') {
            return false;
        }
    }
    return true;
}

// Any zero byte, or any byte of 0x80 or above, marks the content as binary, since the hex text
// form is plain ASCII.
bool LooksBinary(const std::string& content) {
    for (unsigned char c : content)
        if (c == 0 || c >= 0x80) return true;
    return false;
}

// Callers pass only hex digits. Letters of either case map to 10 to 15, so 'F' and 'f' both give
// 15.
int HexValue(char c) {
    return c <= '9' ? c - '0' : (std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
}

}  // namespace

EdidReportLines DescribeEdid(const CEdidInfo& edid, size_t sourceSize) {
    EdidReportLines lines;
    auto add = [&](const std::string& name, const std::string& value) { lines.emplace_back(name, value); };
    char buffer[32];
    add("bytes read", Number(static_cast<int64_t>(sourceSize)));
    add("header", edid.HasHeader() ? "valid" : "invalid");
    add("checksum", edid.IsChecksumValid() ? "valid" : "invalid");
    add("extension count", Number(edid.GetExtensionCount()));
    add("extensions present", Number(edid.GetExtensionsPresent()));
    add("vendor", edid.m_VendorCode);
    add("product", Number(edid.GetProductCode()));
    add("serial number", Number(edid.GetSerialNumber()));
    add("version", Number(edid.GetVersion()));
    add("revision", Number(edid.GetRevision()));
    // With a model year the week byte is a marker, so only the year line appears. Otherwise a week
    // of 0 is left out, and the year line always follows.
    if (edid.IsModelYear()) {
        add("model year", Number(edid.GetYear()));
    } else {
        if (edid.GetStoredWeek()) add("week", Number(edid.GetStoredWeek()));
        add("year", Number(edid.GetYear()));
    }
    std::snprintf(buffer, sizeof buffer, "0x%02x", edid.GetFeatures());
    add("features", buffer);
    if (edid.GetByte(21)) add("width cm", Number(edid.GetByte(21)));
    if (edid.GetByte(22)) add("height cm", Number(edid.GetByte(22)));
    if (edid.HasGamma()) {
        std::snprintf(buffer, sizeof buffer, "%.2f", edid.GetGamma());
        add("gamma", buffer);
    }
    // Zero means the first 18-byte slot holds a descriptor, so neither the clock nor the interlace
    // flag exists. The clock is in 10 kHz units, so 14850 prints as 148.50.
    if (edid.GetPixelClock10kHz()) {
        std::snprintf(buffer, sizeof buffer, "%.2f", edid.GetPixelClock10kHz() / 100.0);
        add("pixel clock MHz", buffer);
        add("interlaced", edid.IsInterlaced() ? "yes" : "no");
    }
    // -1 is the unset value of the range limits, so the five lines appear together or not at all.
    if (edid.m_MaxPixelClock != -1) {
        add("max pixel clock MHz", Number(edid.m_MaxPixelClock));
        add("min vertical rate Hz", Number(edid.m_MinVRate));
        add("max vertical rate Hz", Number(edid.m_MaxVRate));
        add("min horizontal rate kHz", Number(edid.m_MinHRate));
        add("max horizontal rate kHz", Number(edid.m_MaxHRate));
    }
    if (!edid.m_MonitorName.empty()) add("monitor name", edid.m_MonitorName);
    if (!edid.m_AsciiText.empty()) add("ascii text", edid.m_AsciiText);
    if (!edid.m_SerialText.empty()) add("serial text", edid.m_SerialText);
    // GetMode returns -1 for the width past the last mode, which ends the loop. Each mode prints
    // as, for example, 1920x1080@60.
    for (int32_t m = 0; edid.GetMode(m, CEdidInfo::kModeWidth) != -1; ++m) {
        std::snprintf(buffer, sizeof buffer, "%dx%d@%d", edid.GetMode(m, CEdidInfo::kModeWidth),
                      edid.GetMode(m, CEdidInfo::kModeHeight), edid.GetMode(m, CEdidInfo::kModeRefresh));
        add("mode", buffer);
    }
    return lines;
}

std::vector<uint8_t> ReadEdidFileBytes(const std::string& content) {
    if (LooksBinary(content)) return std::vector<uint8_t>(content.begin(), content.end());
    std::vector<uint8_t> bytes;
    bool inData = false;
    size_t start = 0;
    // The <= lets a last line without a trailing line feed be read. Content that ends in a line
    // feed adds one empty line, which is skipped as blank.
    while (start <= content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        const std::string line = content.substr(start, end - start);
        start = end + 1;
        bool hasDigits = false;
        const bool hex = IsHexLine(line, hasDigits);
        if (hex && !hasDigits) continue;  // blank lines part the blocks
        if (!hex) {
            // Text after the data ends it, so a trailing footer is not parsed; text before any
            // data is skipped.
            if (inData) break;
            continue;
        }
        inData = true;
        std::string digits;
        for (size_t i = 0; i < line.size(); ++i) {
            // The "0" of a "0x" prefix was already collected as a digit, so it is removed: "0x1f"
            // yields the digits "1f".
            if (line[i] == 'x' && i > 0 && line[i - 1] == '0') {
                digits.pop_back();
                continue;
            }
            if (std::isxdigit(static_cast<unsigned char>(line[i]))) digits += line[i];
        }
        // Digits pair up across the whole line regardless of blanks, and an odd last digit is
        // dropped: "00 ff f" gives the bytes 0x00 and 0xFF.
        for (size_t i = 0; i + 1 < digits.size(); i += 2)
            bytes.push_back(static_cast<uint8_t>(HexValue(digits[i]) * 16 + HexValue(digits[i + 1])));
    }
    return bytes;
}
