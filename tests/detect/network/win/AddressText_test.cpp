/*
 * WinAddressTextWithoutNtop is checked to give, byte for byte, the text inet_ntop gives for IPv4
 * and IPv6 addresses, and WinAddressText is checked to give the same text. It must also return
 * nullptr for an unknown family, for a buffer too small for the text, and for a null buffer.
 */
#include <gtest/gtest.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

#include "detect/network/win/AddressText.h"

namespace {

// IPv4 cases fill only the first four bytes; the remaining bytes are zero.
struct SAddress {
    int family;
    unsigned char bytes[16];
};

// The XP way must give the text inet_ntop gives.
TEST(AddressText, WithoutNtopMatchesNtop) {
    // The cases cover all-zero and all-ones IPv4, the loopback, a link-local address, an address
    // with two zero runs of equal length (where the choice of which run becomes "::" must agree),
    // and one with no zero group at all.
    const SAddress cases[] = {
        {AF_INET, {192, 168, 1, 10}},
        {AF_INET, {0, 0, 0, 0}},
        {AF_INET, {255, 255, 255, 255}},
        {AF_INET6, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {AF_INET6, {0xfe, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x15, 0x5d, 0xff, 0xfe, 0x01, 0x02, 0x03}},
        {AF_INET6, {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0x01, 0, 0, 0, 0, 0, 0x01}},
        {AF_INET6, {0x20, 0x01, 0x0d, 0xb8, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0, 0x11, 0x22, 0x33, 0x44}},
    };
    for (const SAddress& a : cases) {
        // 65 bytes is well past the longest IPv6 text, so neither formatter is limited by space
        // here.
        char expected[65] = {}, got[65] = {};
        ASSERT_NE(inet_ntop(a.family, a.bytes, expected, sizeof expected), nullptr);
        ASSERT_NE(WinAddressTextWithoutNtop(a.family, a.bytes, got, sizeof got), nullptr) << expected;
        EXPECT_STREQ(got, expected);
        char viaEntry[65] = {};
        ASSERT_NE(WinAddressText(a.family, a.bytes, viaEntry, sizeof viaEntry), nullptr);
        EXPECT_STREQ(viaEntry, expected);
    }
}

TEST(AddressText, RefusesUnknownFamilyAndShortBuffer) {
    const unsigned char v4[16] = {10, 0, 0, 1};
    char text[65] = {};
    EXPECT_EQ(WinAddressTextWithoutNtop(AF_UNSPEC, v4, text, sizeof text), nullptr);
    char small[4] = {};
    EXPECT_EQ(WinAddressTextWithoutNtop(AF_INET, v4, small, sizeof small), nullptr);
    EXPECT_EQ(WinAddressTextWithoutNtop(AF_INET, v4, nullptr, 0), nullptr);
}

}  // namespace
