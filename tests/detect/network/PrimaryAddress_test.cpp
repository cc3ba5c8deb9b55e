// The primary-address choice over made-up network groups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/HwIndex.h"
#include "detect/detector/FakeDetectorHost.h"
#include "detect/detector/HWDetect.h"
#include "detect/network/NetworkIds.h"
#include "NetworkFixture.h"

namespace {

// Every hardware step is stubbed to return 0, so only the primary-address logic in CHWDetect runs.
// FindPrimaryIP is replaced by a scripted look-up: each test sets the answer and reads back which
// host names were asked.
class CNetworkDetector : public CHWDetect {
public:
    using CHWDetect::CHWDetect;
    int32_t VDetectBIOS() override { return 0; }
    int32_t VDetectVideo() override { return 0; }
    int32_t VDetectPorts() override { return 0; }
    int32_t VDetectMouse() override { return 0; }
    int32_t VDetectDisk() override { return 0; }
    int32_t VDetectMemory() override { return 0; }
    int32_t VDetectCPU() override { return 0; }
    int32_t VDetectOS() override { return 0; }
    int32_t VDetectNetwork() override { return 0; }
    int32_t VDetectSCSI() override { return 0; }
    int32_t VDetectBus() override { return 0; }
    // Records the host, overwrites the caller's list with m_Resolved and returns m_Resolves. An
    // empty m_Asked afterwards means the address choice was made before any name look-up.
    bool FindPrimaryIP(const std::string& host, std::vector<std::string>& addresses) override {
        m_Asked.push_back(host);
        addresses = m_Resolved;
        return m_Resolves;
    }

    // The addresses the look-up hands back; an empty list stands for an answer with nothing usable
    // in it.
    std::vector<std::string> m_Resolved;
    // Set to false to make the look-up report failure.
    bool m_Resolves = true;
    // Host names passed to FindPrimaryIP, in call order.
    std::vector<std::string> m_Asked;
};

// One adapter as Build stores it; type is compared against kWired and kWireless.
struct SCard {
    const char* type;
    const char* gateway;  // null: none
    // A second entry may hold several names separated by spaces; every name in it is tested.
    std::vector<std::pair<const char*, const char*>> addresses;  // address, DNS names (null: none)
    // Applies to every address of the card, so one card cannot mix address types.
    int32_t addressType = netid::kAddrIPv4;
};

class PrimaryAddressTest : public NetworkStoreTest {
protected:
    // With a null host, no host name is stored at all. Card c gets its type and optional gateway
    // at At(c), and its address a gets the text, the address type and optional DNS names at At(c,
    // a).
    void Build(const char* host, const std::vector<SCard>& cards) {
        if (host) m_Store.AddString(netid::kIPHostName, nullptr, host);
        for (size_t c = 0; c < cards.size(); ++c) {
            const CHwIndex card = At(static_cast<int32_t>(c));
            m_Store.AddString(netid::kNICType, &card, cards[c].type);
            if (cards[c].gateway) m_Store.AddString(netid::kNICGateway, &card, cards[c].gateway);
            for (size_t a = 0; a < cards[c].addresses.size(); ++a) {
                const CHwIndex item = At(static_cast<int32_t>(c), static_cast<int32_t>(a));
                m_Store.AddString(netid::kNICIPAddress, &item, cards[c].addresses[a].first);
                m_Store.AddEnum(netid::kNICIPAddressType, &item, cards[c].addressType);
                if (cards[c].addresses[a].second)
                    m_Store.AddString(netid::kNICIPAddressDNSNames, &item, cards[c].addresses[a].second);
            }
        }
    }
    // "card:address" of every address marked primary.
    std::vector<std::string> Primaries() const {
        // Only cards 0 to 3 and addresses 0 to 3 are checked, so a flag beyond that range would
        // not show. Each entry reads "c:a=" followed by the flag's text.
        std::vector<std::string> marked;
        for (int32_t c = 0; c < 4; ++c)
            for (int32_t a = 0; a < 4; ++a)
                if (Has(netid::kNICIPAddressFlags, c, a))
                    marked.push_back(std::to_string(c) + ":" + std::to_string(a) + "=" +
                                     Text(netid::kNICIPAddressFlags, c, a));
        return marked;
    }

    // Passed to every detector these tests build.
    CFakeDetectorHost m_Host;
};

// Adapter type texts that set a card apart as wired or wireless.
const char kWired[] = "Ethernet CSMA/CD";
const char kWireless[] = "IEEE 802.11 Radio LAN";

// Card 0 is wireless with the name "vm.wifi.example". Card 1 is wired, and its address 1 lists
// "VM.corp.example" as its second name. The wired match wins over the wireless card listed first,
// and the look-up is never reached.
TEST_F(PrimaryAddressTest, DnsNamesPreferTheWiredAdapter) {
    Build("VM", {{kWireless, nullptr, {{"192.0.2.9", "vm.wifi.example"}}},
                 {kWired, nullptr, {{"198.51.100.7", "other.example"}, {"192.0.2.2", "x.example VM.corp.example"}}}});
    CNetworkDetector detector(m_Store, nullptr, m_Host);
    detector.AssignPrimaryNIC();
    EXPECT_EQ(Primaries(), (std::vector<std::string>{"1:1=Primary"}));
    EXPECT_TRUE(detector.m_Asked.empty());  // the DNS names decided
}

// When every match is wireless, the first card in card order is marked.
TEST_F(PrimaryAddressTest, OnlyWirelessMatchesTakeTheFirst) {
    Build("vm", {{kWireless, nullptr, {{"192.0.2.9", "vm.a.example"}}},
                 {kWireless, nullptr, {{"192.0.2.10", "vm.b.example"}}}});
    CNetworkDetector detector(m_Store, nullptr, m_Host);
    detector.AssignPrimaryNIC();
    EXPECT_EQ(Primaries(), (std::vector<std::string>{"0:0=Primary"}));
}

// "vmhost.example" starts with "vm" but not "vm.", and the bare "vm" has no dot, so neither
// counts. The call returns false and marks nothing, even though the card has a gateway.
TEST_F(PrimaryAddressTest, DnsNamesMustStartWithTheHostAndADot) {
    Build("vm", {{kWired, "192.0.2.1", {{"192.0.2.2", "vmhost.example vm"}}}});
    CNetworkDetector detector(m_Store, nullptr, m_Host);
    EXPECT_FALSE(detector.AssignPrimaryIPFromDNS());
    EXPECT_TRUE(Primaries().empty());
}

// The card's gateway text (null stores none), and the list Primaries must return for it.
struct SGatewayCase {
    const char* gateway;
    std::vector<std::string> marked;
};

class PrimaryAddressGateway : public PrimaryAddressTest, public ::testing::WithParamInterface<SGatewayCase> {};

TEST_P(PrimaryAddressGateway, ResolvedAddressNeedsAGateway) {
    Build("vm", {{kWired, GetParam().gateway, {{"fd00::2", nullptr}, {"192.0.2.2", nullptr}}}});
    CNetworkDetector detector(m_Store, nullptr, m_Host);
    detector.m_Resolved = {"192.0.2.2"};
    detector.AssignPrimaryNIC();
    EXPECT_EQ(Primaries(), GetParam().marked);
    EXPECT_EQ(detector.m_Asked, (std::vector<std::string>{"vm"}));
}

INSTANTIATE_TEST_SUITE_P(Gateways, PrimaryAddressGateway,
                         ::testing::Values(SGatewayCase{"192.0.2.1", {"0:1=Primary"}}, SGatewayCase{nullptr, {}},
                                           SGatewayCase{"0.0.0.0", {}}));

// Every address is in the answer, and the answer lists card 2 first and the wireless card 0
// second. Still, card 1 is chosen: card order, not answer order, decides between the wired cards,
// and the wireless card 0 is passed over for a later wired one.
TEST_F(PrimaryAddressTest, ResolvedWiredReplacesAnEarlierWireless) {
    Build("vm", {{kWireless, "192.0.2.1", {{"192.0.2.9", nullptr}}},
                 {kWired, "198.51.100.1", {{"198.51.100.7", nullptr}}},
                 {kWired, "203.0.113.1", {{"203.0.113.5", nullptr}}}});
    CNetworkDetector detector(m_Store, nullptr, m_Host);
    detector.m_Resolved = {"203.0.113.5", "192.0.2.9", "198.51.100.7"};
    detector.AssignPrimaryNIC();
    EXPECT_EQ(Primaries(), (std::vector<std::string>{"1:0=Primary"}));
}

// Three detectors share one store, and Primaries is checked once at the end, so it covers all
// three runs. Without a host name the look-up is not even asked.
TEST_F(PrimaryAddressTest, NothingMarkedWithoutHostOrAnswer) {
    Build(nullptr, {{kWired, "192.0.2.1", {{"192.0.2.2", nullptr}}}});
    CNetworkDetector noHost(m_Store, nullptr, m_Host);
    noHost.m_Resolved = {"192.0.2.2"};
    noHost.AssignPrimaryNIC();
    EXPECT_TRUE(noHost.m_Asked.empty());
    // Added only after the first run, so the failing and the empty look-ups both have a host to
    // ask.
    m_Store.AddString(netid::kIPHostName, nullptr, "vm");
    CNetworkDetector failing(m_Store, nullptr, m_Host);
    failing.m_Resolves = false;
    failing.AssignPrimaryNIC();
    CNetworkDetector loopbackOnly(m_Store, nullptr, m_Host);
    loopbackOnly.AssignPrimaryNIC();  // resolves to nothing usable
    EXPECT_TRUE(Primaries().empty());
}

// The DNS name matches and the look-up returns the very address, yet an address of IPv6 type is
// never marked.
TEST_F(PrimaryAddressTest, IPv6AddressesAreNeverChosen) {
    SCard card{kWired, "192.0.2.1", {{"fd00::2", "vm.example"}}};
    card.addressType = netid::kAddrIPv6Unicast;
    Build("vm", {card});
    CNetworkDetector detector(m_Store, nullptr, m_Host);
    detector.m_Resolved = {"fd00::2"};
    detector.AssignPrimaryNIC();
    EXPECT_TRUE(Primaries().empty());
}

}  // namespace
