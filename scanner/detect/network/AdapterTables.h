// The adapter tables of the IP helper as plain records, and how the step
// stores them: addresses, masks, prefixes, gateways, DHCP and WINS data.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "detect/network/AddressMatch.h"

class CHwRoot;

enum EAddressList : int32_t { kUnicastList, kMulticastList, kAnycastList };

struct SIpAddress {
    uint16_t family = 0;  // 4, 6, or the system's number of another family
    uint8_t bytes[16] = {};
    std::string text;  // empty when it could not be converted
};

// One adapter of GetAdaptersAddresses.
struct SAdapter {
    std::string friendlyName, description, adapterName;
    uint32_t ifType = 0;
    uint32_t ifIndex = 0;
    std::vector<uint8_t> physicalAddress;
    std::vector<SIpAddress> unicast, multicast, anycast;
    std::vector<SIpPrefix> prefixes;
    std::vector<std::string> dnsServers;
    std::string dnsSuffix;
};

// One adapter of GetAdaptersInfo.
struct SLegacyAdapter {
    uint32_t index = 0;
    std::string adapterName, description;
    uint32_t type = 0;
    std::vector<uint8_t> address;
    struct SAddress {
        std::string address, mask;
    };
    std::vector<SAddress> ipAddresses;
    std::vector<std::string> gateways;
    bool dhcpEnabled = false;
    std::string dhcpServer;
    bool haveWins = false;
    std::string primaryWins, secondaryWins;
};

// GetPerAdapterInfo of one interface.
struct SPerAdapterInfo {
    bool autoConfigEnabled = false;
    bool autoConfigActive = false;
    std::vector<std::string> dnsServers;
};

// What storing asks of the system beyond the tables.
class INetworkLookups {
public:
    virtual ~INetworkLookups() = default;
    virtual uint32_t LinkSpeed(const std::string& description) = 0;   // Mbps, 0 unknown
    virtual std::string DnsNames(const std::string& address) = 0;    // blank-separated
    virtual bool PerAdapterInfo(uint32_t ifIndex, SPerAdapterInfo& info) = 0;
    virtual bool IsAdapterWireless(const std::string& adapterName) = 0;
    virtual std::string AdapterDomain(const std::string& adapterName) = 0;
};

// The wireless list of old Windows versions whose cards report Ethernet.
struct SWirelessCheck {
    bool on = false;
    bool listRead = false;
    std::vector<std::string> guids;
};

uint32_t EffectiveIfType(const SAdapter& adapter, const SWirelessCheck& wireless, INetworkLookups& lookups);
// The adapters of GetAdaptersAddresses; legacy and rows may be null (those calls failed).
void StoreAdapters(CHwRoot& store, const std::vector<SAdapter>& adapters, const std::vector<SLegacyAdapter>* legacy,
                   const std::vector<SIpAddrRow>* rows, const SWirelessCheck& wireless, INetworkLookups& lookups);
// The adapters of GetAdaptersInfo alone.
void StoreLegacyAdapters(CHwRoot& store, const std::vector<SLegacyAdapter>& adapters, INetworkLookups& lookups);
