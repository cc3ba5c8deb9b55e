/*
 * Tests four things. Matching an IPv4 address to its row in the address table by interface.
 * Bitwise containment of an IPv6 address in a prefix of any length. Masking an address down to its
 * prefix bits. Choosing the subnet text for an IPv6 address from an adapter's prefix list.
 * Addresses are parsed from text into 16-byte buffers, so each case reads as written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/OSUtils.h"
#include "detect/network/AddressMatch.h"

namespace {

// Starts zeroed, so a failed parse leaves all zero bytes.
struct SV6 {
    uint8_t bytes[16] = {};
};

SV6 V6(const char* text) {
    SV6 v;
    EXPECT_TRUE(ParseIPv6Address(text, v.bytes)) << text;
    return v;
}

SIpPrefix Prefix(const char* text, uint32_t length) {
    SIpPrefix p;
    p.family = 6;
    const SV6 v = V6(text);
    std::copy(v.bytes, v.bytes + 16, p.bytes);
    p.length = length;
    p.text = text;
    return p;
}

SIpAddrRow Row(std::initializer_list<uint8_t> address, std::initializer_list<uint8_t> mask, uint32_t ifIndex) {
    SIpAddrRow row;
    std::copy(address.begin(), address.end(), row.address);
    std::copy(mask.begin(), mask.end(), row.mask);
    row.ifIndex = ifIndex;
    return row;
}

TEST(AddressMatch, MaskComesFromTheAddressOwnRow) {
    // One interface with two addresses in different subnets, the /24 first.
    const std::vector<SIpAddrRow> rows = {
        Row({192, 0, 2, 2}, {255, 255, 255, 0}, 4),
        Row({198, 51, 100, 7}, {255, 255, 0, 0}, 4),
        Row({127, 0, 0, 1}, {255, 0, 0, 0}, 1),
        Row({10, 0, 0, 1}, {255, 0, 0, 0}, 9),
    };
    const struct {
        uint8_t address[4];
        uint32_t ifIndex;
        const char* mask;
    } cases[] = {
        {{192, 0, 2, 2}, 4, "255.255.255.0"},
        {{198, 51, 100, 7}, 4, "255.255.0.0"},
        {{127, 0, 0, 1}, 1, "255.0.0.0"},
        {{10, 0, 0, 1}, 4, "255.0.0.0"},  // listed under another interface only
        {{203, 0, 113, 1}, 4, nullptr},   // not in the table
    };
    for (const auto& c : cases) {
        const SIpAddrRow* row = FindAddressRow(rows, c.address, c.ifIndex);
        if (!c.mask) {
            EXPECT_EQ(row, nullptr);
            continue;
        }
        ASSERT_NE(row, nullptr) << c.mask;
        EXPECT_EQ(DottedText(row->mask), c.mask);
    }
}

// When two interfaces list the same address, the asked interface decides the row: here the /30 row
// of interface 7, not the /8 row of interface 3.
TEST(AddressMatch, SameAddressOnTwoInterfacesTakesTheAdapterRow) {
    const std::vector<SIpAddrRow> rows = {Row({10, 0, 0, 1}, {255, 0, 0, 0}, 3),
                                          Row({10, 0, 0, 1}, {255, 255, 255, 252}, 7)};
    const uint8_t address[4] = {10, 0, 0, 1};
    EXPECT_EQ(DottedText(FindAddressRow(rows, address, 7)->mask), "255.255.255.252");
}

// Only the first length bits count. For /7, fc00 and fd12 differ only in bit 8, so the address is
// inside; fe and fd differ in bit 7, so it is outside. For /65, bit 65 is the top bit of byte 9:
// 0x80 against 0x00 is outside, and 0x7f against 0x00 is inside. /0 contains everything.
TEST(AddressMatch, PrefixComparesTheMaskedBits) {
    const struct {
        const char* prefix;
        uint32_t length;
        const char* address;
        bool inside;
    } cases[] = {
        {"2001:db8:1::", 48, "2001:db8:3::1", false},  // prefix bits a subset of the address bits
        {"2001:db8:1::", 48, "2001:db8:1:5::1", true},
        {"fe80::", 64, "fe80::fc:ff:fe00:1", true},
        {"fe80::", 64, "fe81::1", false},
        {"fc00::", 8, "fd12::1", false},
        {"fe00::", 7, "fd12::1", false},               // /7 ends inside the first byte
        {"fc00::", 7, "fd12::1", true},
        {"2001:db8::8000:0:0:0", 65, "2001:db8::1", false},
        {"2001:db8::", 65, "2001:db8::7fff:0:0:1", true},
        {"fd00::2", 128, "fd00::2", true},
        {"fd00::2", 128, "fd00::3", false},
        {"::", 0, "2001:db8::1", true},
        {"fd00::2", 200, "fd00::2", true},              // lengths past 128 count as 128
    };
    for (const auto& c : cases) {
        const SIpPrefix p = Prefix(c.prefix, c.length);
        EXPECT_EQ(PrefixContains(p.bytes, p.length, V6(c.address).bytes), c.inside)
            << c.prefix << "/" << c.length << " " << c.address;
    }
}

// Zeroes every bit after the length. In 2001:db8:ffff::1/36, bits 33 to 36 keep the first hex
// digit of ffff, giving f000. Lengths of 128 or more keep all bits; 0 clears all.
TEST(AddressMatch, MaskKeepsThePrefixBits) {
    const struct {
        const char* address;
        uint32_t length;
        const char* masked;
    } cases[] = {
        {"fd00::2", 64, "fd00::"},
        {"fe80::fc:ff:fe00:1", 10, "fe80::"},
        {"2001:db8:ffff::1", 36, "2001:db8:f000::"},
        {"fd00::2", 128, "fd00::2"},
        {"fd00::2", 300, "fd00::2"},
        {"fd00::2", 0, "::"},
    };
    for (const auto& c : cases) {
        SV6 v = V6(c.address);
        MaskIPv6(v.bytes, c.length);
        const SV6 masked = V6(c.masked);
        EXPECT_EQ(std::vector<uint8_t>(v.bytes, v.bytes + 16), std::vector<uint8_t>(masked.bytes, masked.bytes + 16))
            << c.address << "/" << c.length;
    }
}

// Skips the family-4 entry and returns the text of the first IPv6 prefix that contains the
// address, with "/length". The "%2" suffix on the shown text does not change the result. A
// non-empty list without a match gives an empty string. The empty list for ::1 gives "::1/128".
TEST(AddressMatch, SubnetTextOfTheFirstContainingPrefix) {
    std::vector<SIpPrefix> prefixes = {Prefix("2001:db8:1::", 48), Prefix("fd00::", 64), Prefix("fd00::2", 128),
                                       Prefix("fe80::", 64)};
    SIpPrefix v4;
    v4.family = 4;  // passed over
    v4.text = "0.0.0.0";
    prefixes.insert(prefixes.begin(), v4);
    EXPECT_EQ(IPv6SubnetText(V6("fd00::2").bytes, "fd00::2", prefixes), "fd00::/64");
    EXPECT_EQ(IPv6SubnetText(V6("fe80::fc:ff:fe00:1").bytes, "fe80::fc:ff:fe00:1%2", prefixes), "fe80::/64");
    EXPECT_EQ(IPv6SubnetText(V6("2001:db8:3::1").bytes, "2001:db8:3::1", prefixes), "");
    EXPECT_EQ(IPv6SubnetText(V6("::1").bytes, "::1", {}), "::1/128");
}

}  // namespace
