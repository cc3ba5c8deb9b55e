/*
 * Matches addresses to the network data that describes them: the IPv4 table row that supplies a
 * mask, and the IPv6 prefix that contains an address. Bit-level prefix tests and text formatting
 * support that matching.
 */
#include "detect/network/AddressMatch.h"

#include <cstdio>
#include <cstring>

// A row matching both address and interface wins at once. Otherwise the first row with the same
// address is kept as the fallback.
const SIpAddrRow* FindAddressRow(const std::vector<SIpAddrRow>& rows, const uint8_t (&address)[4], uint32_t ifIndex) {
    const SIpAddrRow* sameAddress = nullptr;
    for (const SIpAddrRow& row : rows) {
        if (std::memcmp(row.address, address, 4) != 0) continue;
        if (row.ifIndex == ifIndex) return &row;
        if (!sameAddress) sameAddress = &row;
    }
    return sameAddress;
}

std::string DottedText(const uint8_t (&bytes)[4]) {
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
    return text;
}

// Compares whole bytes first, then the top rest bits of the next byte. For length 20: whole is 2,
// rest is 4, and 0xFF00 >> 4 is 0x0FF0, which becomes 0xF0 as a byte. At 128, rest is 0 and the
// function returns before byte 16 is read.
bool PrefixContains(const uint8_t (&prefix)[16], uint32_t length, const uint8_t (&address)[16]) {
    if (length > 128) length = 128;
    const uint32_t whole = length / 8, rest = length % 8;
    if (std::memcmp(prefix, address, whole) != 0) return false;
    if (rest == 0) return true;
    const uint8_t mask = static_cast<uint8_t>(0xFF00u >> rest);
    return (prefix[whole] & mask) == (address[whole] & mask);
}

// At length 128 nothing is cleared. Otherwise byte whole keeps its top rest bits and all later
// bytes become 0. For length 64, whole is 8 and rest is 0, so the mask is 0 and bytes 8 to 15 are
// zeroed.
void MaskIPv6(uint8_t (&address)[16], uint32_t length) {
    if (length > 128) length = 128;
    const uint32_t whole = length / 8, rest = length % 8;
    if (whole == 16) return;
    address[whole] &= static_cast<uint8_t>(0xFF00u >> rest);
    for (uint32_t i = whole + 1; i < 16; ++i) address[i] = 0;
}

bool IsIPv6Loopback(const uint8_t (&address)[16]) {
    static const uint8_t kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return std::memcmp(address, kLoopback, 16) == 0;
}

// The loopback address has no adapter prefix to match, so it gets /128 from its own text. Prefixes
// of another family, or without text, are passed over.
std::string IPv6SubnetText(const uint8_t (&address)[16], const std::string& addressText,
                           const std::vector<SIpPrefix>& prefixes) {
    if (IsIPv6Loopback(address)) return addressText + "/128";
    for (const SIpPrefix& prefix : prefixes) {
        if (prefix.family != 6 || prefix.text.empty()) continue;
        if (PrefixContains(prefix.bytes, prefix.length, address))
            return prefix.text + "/" + std::to_string(prefix.length);
    }
    return {};
}
