// Which address-table row gives an IPv4 address its mask, and which
// adapter prefix an IPv6 address lies in.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// One row of the IPv4 address table; bytes in network order.
struct SIpAddrRow {
    uint8_t address[4] = {};
    uint8_t mask[4] = {};
    uint32_t ifIndex = 0;
};

// One prefix of an adapter; family 6 for IPv6, anything else is passed over.
struct SIpPrefix {
    int32_t family = 0;
    uint8_t bytes[16] = {};
    uint32_t length = 0;
    std::string text;  // the prefix address as text
};

// The row of this address: on the adapter's interface when there is one
// such row, else any row of the address; null when the table lacks it.
const SIpAddrRow* FindAddressRow(const std::vector<SIpAddrRow>& rows, const uint8_t (&address)[4], uint32_t ifIndex);
std::string DottedText(const uint8_t (&bytes)[4]);
// True when the first length bits (at most 128) of address and prefix agree.
bool PrefixContains(const uint8_t (&prefix)[16], uint32_t length, const uint8_t (&address)[16]);
// The address with every bit past the first length (at most 128) cleared.
void MaskIPv6(uint8_t (&address)[16], uint32_t length);
bool IsIPv6Loopback(const uint8_t (&address)[16]);
// "prefix/length" of the first IPv6 prefix the address lies in; for the
// loopback address addressText + "/128"; empty when none.
std::string IPv6SubnetText(const uint8_t (&address)[16], const std::string& addressText,
                           const std::vector<SIpPrefix>& prefixes);
