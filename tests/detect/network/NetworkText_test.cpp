/*
 * Tests text helpers for network data. Uppercase hex for hardware addresses, and the byte order
 * used for a NetBIOS status record. Filtering of placeholder addresses, and adding each address
 * only once per value id. Transport names and classes taken from device paths and titles.
 * Splitting, word search, node type names, WQL string escaping and parsing of link speed text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "detect/network/NetworkIds.h"
#include "detect/network/NetworkText.h"
#include "NetworkFixture.h"

namespace {

// Uppercase hex, two digits per byte, with the separator only between bytes; zero bytes give an
// empty string.
TEST(NetworkText, HexBytes) {
    const uint8_t mac[] = {0x02, 0xfc, 0x00, 0x0a, 0xff, 0x01};
    EXPECT_EQ(FormatHexBytes(mac, 6, ""), "02FC000AFF01");
    EXPECT_EQ(FormatHexBytes(mac, 3, ":"), "02:FC:00");
    EXPECT_EQ(FormatHexBytes(mac, 0, ""), "");
}

// At least 6 bytes are needed, and only the first 6 are used. If the first byte is non-zero and
// the sixth is zero, the bytes are shown reversed; otherwise they are shown in order.
TEST(NetworkText, NetBiosAdapterAddress) {
    const struct {
        std::vector<uint8_t> status;
        std::string text;
    } cases[] = {
        {{0x00, 0xAA, 0x00, 0x11, 0x22, 0x00, 0x99}, "00AA00112200"},  // first byte zero: as it stands
        {{0x4D, 0x5E, 0x6F, 0x70, 0x81, 0x00}, "0081706F5E4D"},        // first set, sixth zero: reversed
        {{0x02, 0xFC, 0x00, 0x00, 0x00, 0x01}, "02FC00000001"},
        {{0x02, 0xFC, 0x00, 0x00, 0x00}, ""},                           // short record
    };
    for (const auto& c : cases) EXPECT_EQ(NetBiosAddressText(c.status.data(), c.status.size()), c.text);
    EXPECT_EQ(NetBiosAddressText(nullptr, 6), "");
}

// The listed patterns, the empty text and texts of eleven or more leading zeros are ignored.
// "0000000000A0" has ten leading zeros and is kept, as is the short "1234".
TEST(NetworkText, AddressFilter) {
    const struct {
        const char* text;
        bool ignored;
    } cases[] = {
        {"", true},
        {"000000000000", true},
        {"000054534544", true},
        {"444553540000", true},
        {"123420524153", true},   // ends in "20524153", first not '0'
        {"023420524153", false},  // ... but starts with '0'
        {"00000000000A", true},   // eleven zeros
        {"0000000000A0", false},
        {"02FC00000001", false},
        {"1234", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsIgnoredNetworkAddress(c.text), c.ignored) << c.text;
}

class NetworkAddressStore : public NetworkStoreTest {};

// Returns false for an address already stored under the same id, or one the filter ignores. The
// same text under another id is added separately.
TEST_F(NetworkAddressStore, AddsEachAddressOnce) {
    EXPECT_TRUE(AddNetworkAddress(m_Store, netid::kNetBiosAddress, "02FC00000001"));
    EXPECT_FALSE(AddNetworkAddress(m_Store, netid::kNetBiosAddress, "02FC00000001"));
    EXPECT_FALSE(AddNetworkAddress(m_Store, netid::kNetBiosAddress, "000000000000"));
    EXPECT_TRUE(AddNetworkAddress(m_Store, netid::kNetBiosAddress, "02FC00000002"));
    EXPECT_TRUE(AddNetworkAddress(m_Store, netid::kIPXAddress, "02FC00000001"));
    EXPECT_EQ(m_Store.GetInstanceCount(netid::kNetBiosAddress), 2);
    EXPECT_EQ(Text(netid::kNetBiosAddress, 1), "02FC00000002");
    EXPECT_EQ(m_Store.GetInstanceCount(netid::kIPXAddress), 1);
}

// A leading "\Device\" is dropped without regard to case, and the name is cut at its first
// underscore. Texts too short for the prefix stay as they are. The title is tested for TCP/IP
// before IPX or NetBIOS. An empty title falls back to the name, where only "Nbf" in exact case
// counts as NetBIOS.
TEST(NetworkText, TransportClasses) {
    EXPECT_EQ(TransportKeyName("\\Device\\NetBT_Tcpip_{4D36E972}"), "NetBT");
    EXPECT_EQ(TransportKeyName("\\DEVICE\\NwlnkIpx"), "NwlnkIpx");
    EXPECT_EQ(TransportKeyName("Nbf_El90x1"), "Nbf");
    EXPECT_EQ(TransportKeyName("\\Dev"), "\\Dev");
    const struct {
        const char* name;
        const char* title;
        int32_t kind;
    } cases[] = {
        {"NetBT", "NetBT over TCP/IP", kTransportTcpIp},
        {"NwlnkIpx", "NWLink IPX/SPX Compatible Transport", kTransportIPX},
        {"NetBEUI", "NetBEUI Protocol", kTransportNetBios},
        {"x", "tcp/ip and netbios", kTransportTcpIp},  // TCP/IP is asked first
        {"Other", "Something else", kTransportOther},
        {"Nbf", "", kTransportNetBios},
        {"nbf", "", kTransportOther},
        {"Foo", "", kTransportOther},
    };
    for (const auto& c : cases) EXPECT_EQ(ClassifyTransportTitle(c.name, c.title), c.kind) << c.name;
}

// SplitText drops empty pieces. The word list ends with a null. Unknown node types give "Other".
// Quotes and backslashes get a backslash. The speed text is divided by 10,000 (10,000,000 gives
// 1000, 9999 gives 0); non-digits, empty text and values too large give 0.
TEST(NetworkText, SplitWordsAndSmallRules) {
    EXPECT_EQ(SplitText("a.example,,b.example,", ','), (std::vector<std::string>{"a.example", "b.example"}));
    EXPECT_TRUE(SplitText("", ',').empty());
    static const char* const kWords[] = {"IPX", "SPX", nullptr};
    EXPECT_TRUE(TextHasAnyWord("NWLINK SPX", kWords));
    EXPECT_FALSE(TextHasAnyWord("TCP/IP", kWords));
    EXPECT_STREQ(NodeTypeName(1), "Broadcast");
    EXPECT_STREQ(NodeTypeName(8), "Hybrid");
    EXPECT_STREQ(NodeTypeName(3), "Other");
    EXPECT_EQ(EscapeWqlString("Intel(R) 'Pro' \\1"), "Intel(R) \\'Pro\\' \\\\1");
    EXPECT_EQ(LinkSpeedMbps("10000000"), 1000u);
    EXPECT_EQ(LinkSpeedMbps("9999"), 0u);
    EXPECT_EQ(LinkSpeedMbps("1e7"), 0u);
    EXPECT_EQ(LinkSpeedMbps(""), 0u);
    EXPECT_EQ(LinkSpeedMbps("99999999999999999999999"), 0u);
}

}  // namespace
