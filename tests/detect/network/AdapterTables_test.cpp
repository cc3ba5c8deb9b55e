// The adapter tables of a made-up machine: a wired adapter with two IPv4
// subnets and IPv6, a loopback, a wireless card that says Ethernet.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/OSUtils.h"
#include "detect/detector/HwUtils.h"
#include "detect/network/AdapterTables.h"
#include "detect/network/NetworkIds.h"
#include "NetworkFixture.h"

namespace {

// Answers each lookup from its maps or from fixed rules, and records which interface indexes and
// adapter names were asked about. The map lookups use operator[], so an unknown description or
// address gives 0 or an empty name; the loopback therefore gets speed 0, and the tests expect a
// single stored speed.
class CFakeLookups : public INetworkLookups {
public:
    uint32_t LinkSpeed(const std::string& description) override { return m_Speeds[description]; }
    std::string DnsNames(const std::string& address) override { return m_Names[address]; }
    // Interface 99 (the wireless card) gets no answer, so only two adapters get auto-configuration
    // values. Only interface 2 reports it active ("Yes" for the wired card, "No" for the
    // loopback). Its DNS server shows up only in the legacy test.
    bool PerAdapterInfo(uint32_t ifIndex, SPerAdapterInfo& info) override {
        m_PerAdapterAsked.push_back(ifIndex);
        if (ifIndex == 99) return false;
        info.autoConfigEnabled = true;
        info.autoConfigActive = ifIndex == 2;
        info.dnsServers = {"192.0.2.53"};
        return true;
    }
    // Records every name it is asked about, so the wireless test can count driver queries. Only
    // "{WIFI}" is wireless, and the comparison is case-sensitive.
    bool IsAdapterWireless(const std::string& adapterName) override {
        m_WirelessAsked.push_back(adapterName);
        return adapterName == "{WIFI}";
    }
    // Gives a domain only for the wired card's GUID. The legacy test reads it back as the primary
    // DNS suffix.
    std::string AdapterDomain(const std::string& adapterName) override {
        return adapterName == "{ETH}" ? "corp.example" : "";
    }

    std::map<std::string, uint32_t> m_Speeds;
    std::map<std::string, std::string> m_Names;
    std::vector<uint32_t> m_PerAdapterAsked;
    std::vector<std::string> m_WirelessAsked;
};

SIpAddress V4(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    SIpAddress address;
    address.family = 4;
    address.bytes[0] = a;
    address.bytes[1] = b;
    address.bytes[2] = c;
    address.bytes[3] = d;
    address.text = std::to_string(a) + "." + std::to_string(b) + "." + std::to_string(c) + "." + std::to_string(d);
    return address;
}

// The bytes always come from the plain text. The stored text can differ, as with "%2" after a
// link-local address, which the tests expect to be stored unchanged as the address text.
SIpAddress V6(const char* text, const char* shown = nullptr) {
    SIpAddress address;
    address.family = 6;
    EXPECT_TRUE(ParseIPv6Address(text, address.bytes)) << text;
    address.text = shown ? shown : text;
    return address;
}

// IPv4 prefixes get no parsed bytes, only their text and length.
SIpPrefix Prefix(const char* text, uint32_t length, int32_t family = 6) {
    SIpPrefix prefix;
    prefix.family = family;
    if (family == 6) {
        EXPECT_TRUE(ParseIPv6Address(text, prefix.bytes));
    }
    prefix.length = length;
    prefix.text = text;
    return prefix;
}

// Copies the first four address bytes, and as many mask bytes as the list holds, into a table row.
// Callers pass exactly four mask bytes.
SIpAddrRow Row(SIpAddress address, std::initializer_list<uint8_t> mask, uint32_t ifIndex) {
    SIpAddrRow row;
    std::copy(address.bytes, address.bytes + 4, row.address);
    std::copy(mask.begin(), mask.end(), row.mask);
    row.ifIndex = ifIndex;
    return row;
}

// Three adapters in this order: wired on interface 2, loopback on 1, wireless on 99. The store's
// card index follows this order (0, 1, 2).
class AdapterTablesTest : public NetworkStoreTest {
protected:
    void SetUp() override {
        NetworkStoreTest::SetUp();
        SAdapter wired;
        wired.friendlyName = "Ethernet";
        wired.description = "Example Gigabit Adapter";
        wired.adapterName = "{ETH}";
        // Type 6 is read back as "Ethernet CSMA/CD" and type 24 as "Software Loopback".
        wired.ifType = 6;
        wired.ifIndex = 2;
        wired.physicalAddress = {0x02, 0xfc, 0x00, 0x00, 0x00, 0x01};
        wired.unicast = {V4(192, 0, 2, 2), V4(198, 51, 100, 7), V6("fd00::2"), V6("fe80::fc:ff:fe00:1", "fe80::fc:ff:fe00:1%2")};
        wired.multicast = {V6("ff02::1")};
        SIpAddress other;
        other.family = 23;  // a family of neither kind
        other.text = "odd";
        wired.anycast = {other};
        // "fd00::/64" comes before "fd00::2/128", so fd00::2 gets "fd00::/64" as its mask, since
        // the first containing prefix wins. The IPv4 prefix is passed over.
        wired.prefixes = {Prefix("192.0.2.0", 24, 4), Prefix("fd00::", 64), Prefix("fd00::2", 128), Prefix("fe80::", 64)};
        wired.dnsServers = {"192.0.2.1"};
        wired.dnsSuffix = "corp.example";
        SAdapter loopback;
        loopback.description = "Software Loopback Interface 1";
        loopback.ifType = 24;
        loopback.ifIndex = 1;
        loopback.unicast = {V4(127, 0, 0, 1), V6("::1")};
        SAdapter wifi;
        wifi.description = "Example Wireless";
        wifi.adapterName = "{WIFI}";
        wifi.ifType = 6;
        wifi.ifIndex = 99;
        wifi.physicalAddress = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
        m_Adapters = {wired, loopback, wifi};
        m_Rows = {Row(V4(127, 0, 0, 1), {255, 0, 0, 0}, 1), Row(V4(192, 0, 2, 2), {255, 255, 255, 0}, 2),
                  Row(V4(198, 51, 100, 7), {255, 255, 0, 0}, 2)};
        SLegacyAdapter legacy;
        legacy.index = 2;
        // The empty second gateway must not be stored.
        legacy.gateways = {"192.0.2.1", ""};
        legacy.dhcpEnabled = true;
        legacy.dhcpServer = "192.0.2.67";
        legacy.haveWins = true;
        legacy.primaryWins = "192.0.2.137";
        m_Legacy = {legacy};
        m_Lookups.m_Speeds["Example Gigabit Adapter"] = 1000;
        m_Lookups.m_Names["192.0.2.2"] = "vm.corp.example";
    }

    std::vector<SAdapter> m_Adapters;
    std::vector<SIpAddrRow> m_Rows;
    std::vector<SLegacyAdapter> m_Legacy;
    CFakeLookups m_Lookups;
};

// Item order on card 0 is unicast, then multicast, then anycast, which puts "odd" at item 5. An
// IPv6 "mask" is the text of the first containing prefix. The loopback has no prefixes, and ::1
// still gets "::1/128".
TEST_F(AdapterTablesTest, AddressesMasksAndTypes) {
    StoreAdapters(m_Store, m_Adapters, &m_Legacy, &m_Rows, SWirelessCheck(), m_Lookups);
    EXPECT_EQ(m_Store.GetInstanceCount(netid::kNICDescription), 3);
    EXPECT_EQ(Text(netid::kNICInterfaceName, 0), "Ethernet");
    EXPECT_EQ(Text(netid::kNICType, 0), "Ethernet CSMA/CD");
    EXPECT_EQ(Text(netid::kNICType, 1), "Software Loopback");
    EXPECT_EQ(Text(netid::kNICPhysicalAddress, 0), "02FC00000001");
    EXPECT_EQ(Text(netid::kNICCurrentSpeed, 0), "1000");
    EXPECT_EQ(m_Store.GetInstanceCount(netid::kNICCurrentSpeed), 1);
    const struct {
        int32_t card, item;
        const char* address;
        const char* mask;  // null: none stored
        const char* type;
    } rows[] = {
        {0, 0, "192.0.2.2", "255.255.255.0", "IPv4"},
        {0, 1, "198.51.100.7", "255.255.0.0", "IPv4"},  // its own row, not the adapter's first
        {0, 2, "fd00::2", "fd00::/64", "IPv6 Unicast"},
        {0, 3, "fe80::fc:ff:fe00:1%2", "fe80::/64", "IPv6 Unicast"},
        {0, 4, "ff02::1", nullptr, "IPv6 Multicast"},
        {1, 0, "127.0.0.1", "255.0.0.0", "IPv4"},
        {1, 1, "::1", "::1/128", "IPv6 Unicast"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(Text(netid::kNICIPAddress, r.card, r.item), r.address);
        EXPECT_EQ(Has(netid::kNICSubnetMask, r.card, r.item), r.mask != nullptr) << r.address;
        if (r.mask) {
            EXPECT_EQ(Text(netid::kNICSubnetMask, r.card, r.item), r.mask);
        }
        EXPECT_EQ(Text(netid::kNICIPAddressType, r.card, r.item), r.type) << r.address;
    }
    // The address of another family is stored without a type.
    EXPECT_EQ(Text(netid::kNICIPAddress, 0, 5), "odd");
    EXPECT_FALSE(Has(netid::kNICIPAddressType, 0, 5));
    EXPECT_EQ(Text(netid::kNICIPAddressDNSNames, 0, 0), "vm.corp.example");
    EXPECT_FALSE(Has(netid::kNICIPAddressDNSNames, 0, 1));
}

// Legacy records are matched to adapters by legacy index against ifIndex, so everything here lands
// on card 0 and nothing on the loopback.
TEST_F(AdapterTablesTest, GatewaysDhcpWinsAndDnsOfTheRightAdapter) {
    StoreAdapters(m_Store, m_Adapters, &m_Legacy, &m_Rows, SWirelessCheck(), m_Lookups);
    EXPECT_EQ(Text(netid::kNICGateway, 0, 0), "192.0.2.1");
    EXPECT_FALSE(Has(netid::kNICGateway, 0, 1));  // the empty one
    EXPECT_FALSE(Has(netid::kNICGateway, 1, 0));
    EXPECT_EQ(Text(netid::kNICUsesDHCP, 0), "Yes");
    EXPECT_EQ(Text(netid::kNICDHCPServer, 0), "192.0.2.67");
    EXPECT_EQ(Text(netid::kNICPrimaryWins, 0), "192.0.2.137");
    EXPECT_EQ(m_Store.GetInstanceCount(netid::kNICSecondaryWins), 0);
    EXPECT_EQ(m_Store.GetInstanceCount(netid::kNICUsesDHCP), 1);
    EXPECT_EQ(Text(netid::kNICDNSServer, 0, 0), "192.0.2.1");
    EXPECT_FALSE(Has(netid::kNICDNSServer, 0, 1));  // per-adapter servers only on the legacy path
    EXPECT_EQ(Text(netid::kNICDNSPrimarySuffix, 0), "corp.example");
    EXPECT_EQ(Text(netid::kNICAutoConfigActive, 0), "Yes");
    EXPECT_EQ(Text(netid::kNICAutoConfigActive, 1), "No");
    EXPECT_EQ(m_Store.GetInstanceCount(netid::kNICAutoConfigEnabled), 2);  // index 99 answered nothing
}

// With no legacy list and no address table, IPv4 masks and gateways disappear. IPv6 masks still
// come from the adapter's own prefixes.
TEST_F(AdapterTablesTest, WithoutTheAddressTableNoIPv4Masks) {
    StoreAdapters(m_Store, m_Adapters, nullptr, nullptr, SWirelessCheck(), m_Lookups);
    EXPECT_FALSE(Has(netid::kNICSubnetMask, 0, 0));
    EXPECT_EQ(Text(netid::kNICSubnetMask, 0, 2), "fd00::/64");
    EXPECT_EQ(m_Store.GetInstanceCount(netid::kNICGateway), 0);
}

// Flag off: the reported type is kept. List read: only an exact, case-sensitive GUID match makes a
// card wireless, and the driver is never asked. No list: the driver is asked for each non-loopback
// adapter, which makes two questions, one for the wireless card and one for the wired card.
TEST_F(AdapterTablesTest, WirelessCardsReportedAsEthernet) {
    const struct {
        bool on, listRead;
        std::vector<std::string> guids;
        const char* wifiType;
        size_t driverAsked;
    } cases[] = {
        {false, false, {}, "Ethernet CSMA/CD", 0},
        {true, true, {"{WIFI}"}, "IEEE 802.11 Radio LAN", 0},
        {true, true, {"{wifi}"}, "Ethernet CSMA/CD", 0},  // GUID texts compare with case
        {true, false, {}, "IEEE 802.11 Radio LAN", 2},     // no list: the driver is asked
    };
    for (const auto& c : cases) {
        CFakeLookups lookups;
        SWirelessCheck wireless{c.on, c.listRead, c.guids};
        // GetIfType turns the effective type number into its text. 802.11 is reported only when
        // the card counts as wireless.
        EXPECT_STREQ(CHwUtils::GetIfType(EffectiveIfType(m_Adapters[2], wireless, lookups)), c.wifiType);
        EffectiveIfType(m_Adapters[0], wireless, lookups);
        EffectiveIfType(m_Adapters[1], wireless, lookups);  // loopback: never asked
        EXPECT_EQ(lookups.m_WirelessAsked.size(), c.driverAsked);
    }
}

TEST_F(AdapterTablesTest, LegacyAdapters) {
    SLegacyAdapter eth = m_Legacy[0];
    eth.adapterName = "{ETH}";
    eth.description = "Example Gigabit Adapter";
    eth.type = 6;
    eth.address = {0x02, 0xfc, 0, 0, 0, 1};
    eth.ipAddresses = {{"192.0.2.2", "255.255.255.0"}, {"", ""}, {"198.51.100.7", ""}};
    StoreLegacyAdapters(m_Store, {eth}, m_Lookups);
    EXPECT_EQ(Text(netid::kNICPhysicalAddress, 0), "02FC00000001");
    EXPECT_EQ(Text(netid::kNICIPAddress, 0, 0), "192.0.2.2");
    EXPECT_EQ(Text(netid::kNICSubnetMask, 0, 0), "255.255.255.0");
    EXPECT_EQ(Text(netid::kNICIPAddress, 0, 1), "198.51.100.7");
    EXPECT_FALSE(Has(netid::kNICSubnetMask, 0, 1));
    EXPECT_EQ(Text(netid::kNICIPAddressType, 0, 1), "IPv4");
    EXPECT_EQ(Text(netid::kNICGateway, 0, 0), "192.0.2.1");
    EXPECT_EQ(Text(netid::kNICDNSPrimarySuffix, 0), "corp.example");
    EXPECT_EQ(Text(netid::kNICDNSServer, 0, 0), "192.0.2.53");
}

}  // namespace
