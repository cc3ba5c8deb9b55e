/*
 * Turns the adapter records of the IP helper calls into network-card instances in the hardware
 * store. StoreAdapters handles GetAdaptersAddresses records. It adds extras from the optional
 * GetAdaptersInfo list, matched by interface index, and takes IPv4 masks from the optional address
 * table. StoreLegacyAdapters stores GetAdaptersInfo records on their own. Both ask INetworkLookups
 * for link speed, DNS names and per-adapter data. Each card, and each address under it, is created
 * before any value is added to it.
 */
#include "detect/network/AdapterTables.h"

#include <cstring>
#include <memory>

#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/ScanLogger.h"
#include "detect/detector/HwUtils.h"
#include "detect/network/NetworkIds.h"
#include "detect/network/NetworkText.h"

namespace {

// Prefix of this file's debug messages.
const char kMethod[] = "CHWWin32::DetectAdaptersInfo";

void AddIfNotEmpty(CHwRoot& store, int32_t id, const CHwIndex* index, const std::string& text) {
    if (!text.empty()) store.AddString(id, index, text);
}

// Adds GetAdaptersInfo data: gateways, and the DHCP flag, which is always stored as 0 or 1. The
// DHCP server is stored only when DHCP is on, and WINS servers only when haveWins is set.
void StoreLegacyExtras(CHwRoot& store, const CHwIndex& card, const SLegacyAdapter& entry) {
    for (const std::string& gateway : entry.gateways) AddIfNotEmpty(store, netid::kNICGateway, &card, gateway);
    store.AddEnum(netid::kNICUsesDHCP, &card, entry.dhcpEnabled ? 1 : 0);
    if (entry.dhcpEnabled) AddIfNotEmpty(store, netid::kNICDHCPServer, &card, entry.dhcpServer);
    if (entry.haveWins) {
        AddIfNotEmpty(store, netid::kNICPrimaryWins, &card, entry.primaryWins);
        AddIfNotEmpty(store, netid::kNICSecondaryWins, &card, entry.secondaryWins);
    }
}

// Family 4 is IPv4 whatever the list. Family 6 takes its type from the list the address came from.
// Any other family gives 0, which StoreAddress logs instead of storing.
int32_t AddressType(uint16_t family, EAddressList list) {
    if (family == 4) return netid::kAddrIPv4;
    if (family != 6) return 0;
    return list == kUnicastList ? netid::kAddrIPv6Unicast
           : list == kMulticastList ? netid::kAddrIPv6Multicast : netid::kAddrIPv6Anycast;
}

std::string SubnetText(const SAdapter& adapter, const SIpAddress& address, const std::vector<SIpAddrRow>* rows) {
    if (address.family == 4) {
        if (!rows) return {};
        uint8_t v4[4];
        std::memcpy(v4, address.bytes, sizeof v4);
        const SIpAddrRow* row = FindAddressRow(*rows, v4, adapter.ifIndex);
        return row ? DottedText(row->mask) : std::string();
    }
    if (address.family == 6) return IPv6SubnetText(address.bytes, address.text, adapter.prefixes);
    return {};
}

// Addresses without text are skipped. Each address becomes a child instance of the card, and a
// subnet is looked up only for unicast addresses.
void StoreAddress(CHwRoot& store, const CHwIndex& card, const SAdapter& adapter, const SIpAddress& address,
                  EAddressList list, const std::vector<SIpAddrRow>* rows, INetworkLookups& lookups) {
    if (address.text.empty()) return;
    std::unique_ptr<CHwIndex> item = store.NewInstance(netid::kNICIPAddresses, &card);
    if (!item) return;
    store.AddString(netid::kNICIPAddress, item.get(), address.text);
    AddIfNotEmpty(store, netid::kNICIPAddressDNSNames, item.get(), lookups.DnsNames(address.text));
    const int32_t type = AddressType(address.family, list);
    if (type == 0)
        LogDebug("%s: unknown address family: %hu", kMethod, address.family);
    else
        store.AddEnum(netid::kNICIPAddressType, item.get(), type);
    if (list == kUnicastList) AddIfNotEmpty(store, netid::kNICSubnetMask, item.get(), SubnetText(adapter, address, rows));
}

// Stores both auto-config flags only when the lookup succeeds. DNS servers are added only on
// request, because StoreAdapters already stores them from the adapter record and passes false.
void StorePerAdapter(CHwRoot& store, const CHwIndex& card, uint32_t ifIndex, INetworkLookups& lookups,
                     bool withDnsServers) {
    SPerAdapterInfo info;
    if (!lookups.PerAdapterInfo(ifIndex, info)) return;
    store.AddEnum(netid::kNICAutoConfigEnabled, &card, info.autoConfigEnabled ? 1 : 0);
    store.AddEnum(netid::kNICAutoConfigActive, &card, info.autoConfigActive ? 1 : 0);
    if (withDnsServers)
        for (const std::string& server : info.dnsServers) AddIfNotEmpty(store, netid::kNICDNSServer, &card, server);
}

}  // namespace

// Only an adapter that reports Ethernet while the check is on can become wireless. With the list
// read, its adapterName must equal one of the listed GUIDs; otherwise the lookup decides per
// adapter. Every other adapter keeps its own type.
uint32_t EffectiveIfType(const SAdapter& adapter, const SWirelessCheck& wireless, INetworkLookups& lookups) {
    if (!wireless.on || adapter.ifType != netid::kIfTypeEthernet) return adapter.ifType;
    if (wireless.listRead) {
        for (const std::string& guid : wireless.guids)
            if (guid == adapter.adapterName) return netid::kIfTypeWireless;
        return adapter.ifType;
    }
    return lookups.IsAdapterWireless(adapter.adapterName) ? netid::kIfTypeWireless : adapter.ifType;
}

// A failed NewInstance ends the whole pass, and cards stored before it stay. Description, type and
// physical address are always stored, even when empty. Speed is stored only when the lookup gives
// a nonzero value. Every legacy entry with a matching index adds its extras. Per-adapter data is
// skipped for index 0.
void StoreAdapters(CHwRoot& store, const std::vector<SAdapter>& adapters, const std::vector<SLegacyAdapter>* legacy,
                   const std::vector<SIpAddrRow>* rows, const SWirelessCheck& wireless, INetworkLookups& lookups) {
    for (const SAdapter& adapter : adapters) {
        std::unique_ptr<CHwIndex> card = store.NewInstance(netid::kNetworkCards, nullptr);
        if (!card) return;
        AddIfNotEmpty(store, netid::kNICInterfaceName, card.get(), adapter.friendlyName);
        store.AddString(netid::kNICDescription, card.get(), adapter.description);
        store.AddString(netid::kNICType, card.get(), CHwUtils::GetIfType(EffectiveIfType(adapter, wireless, lookups)));
        if (const uint32_t speed = lookups.LinkSpeed(adapter.description))
            store.AddInt(netid::kNICCurrentSpeed, card.get(), speed);
        // Formats the physical address through FormatHexBytes with an empty separator.
        store.AddString(netid::kNICPhysicalAddress, card.get(),
                        FormatHexBytes(adapter.physicalAddress.data(), adapter.physicalAddress.size(), ""));
        for (const SIpAddress& a : adapter.unicast) StoreAddress(store, *card, adapter, a, kUnicastList, rows, lookups);
        for (const SIpAddress& a : adapter.multicast)
            StoreAddress(store, *card, adapter, a, kMulticastList, rows, lookups);
        for (const SIpAddress& a : adapter.anycast) StoreAddress(store, *card, adapter, a, kAnycastList, rows, lookups);
        for (const std::string& server : adapter.dnsServers) AddIfNotEmpty(store, netid::kNICDNSServer, card.get(), server);
        if (legacy)
            for (const SLegacyAdapter& entry : *legacy)
                if (entry.index == adapter.ifIndex) StoreLegacyExtras(store, *card, entry);
        AddIfNotEmpty(store, netid::kNICDNSPrimarySuffix, card.get(), adapter.dnsSuffix);
        if (adapter.ifIndex != 0) StorePerAdapter(store, *card, adapter.ifIndex, lookups, false);
    }
}

void StoreLegacyAdapters(CHwRoot& store, const std::vector<SLegacyAdapter>& adapters, INetworkLookups& lookups) {
    for (const SLegacyAdapter& adapter : adapters) {
        std::unique_ptr<CHwIndex> card = store.NewInstance(netid::kNetworkCards, nullptr);
        if (!card) return;
        store.AddString(netid::kNICDescription, card.get(), adapter.description);
        store.AddString(netid::kNICType, card.get(), CHwUtils::GetIfType(adapter.type));
        if (const uint32_t speed = lookups.LinkSpeed(adapter.description))
            store.AddInt(netid::kNICCurrentSpeed, card.get(), speed);
        store.AddString(netid::kNICPhysicalAddress, card.get(),
                        FormatHexBytes(adapter.address.data(), adapter.address.size(), ""));
        // Legacy addresses are always stored as IPv4, with the mask text as given. A failed
        // address instance stops only this card's addresses; the card still gets its extras.
        for (const SLegacyAdapter::SAddress& a : adapter.ipAddresses) {
            if (a.address.empty()) continue;
            std::unique_ptr<CHwIndex> item = store.NewInstance(netid::kNICIPAddresses, card.get());
            if (!item) break;
            store.AddString(netid::kNICIPAddress, item.get(), a.address);
            AddIfNotEmpty(store, netid::kNICIPAddressDNSNames, item.get(), lookups.DnsNames(a.address));
            AddIfNotEmpty(store, netid::kNICSubnetMask, item.get(), a.mask);
            store.AddEnum(netid::kNICIPAddressType, item.get(), netid::kAddrIPv4);
        }
        StoreLegacyExtras(store, *card, adapter);
        AddIfNotEmpty(store, netid::kNICDNSPrimarySuffix, card.get(), lookups.AdapterDomain(adapter.adapterName));
        // Unlike StoreAdapters, DNS servers come from the per-adapter lookup here, and it is
        // called even for index 0.
        StorePerAdapter(store, *card, adapter.index, lookups, true);
    }
}
