/*
 * Reads the IP Helper tables into plain structures that do not depend on the system buffer. Each
 * reader lets SizedCall size a CSystemBuffer and fill it. The records are then walked with
 * WalkList, or indexed for the row table, and every record is checked with Holds before it is
 * read. Texts are copied out through WideText, AnsiText or FixedFieldText before the buffer is
 * freed on return. Results are appended to the caller's vectors, and each reader returns the
 * system error or 0, or false on failure.
 */
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <cstddef>
#include <cstring>
#include <cwchar>

#include "core/CodePage.h"
#include "detect/network/DialUp.h"
#include "detect/network/win/AdapterTablesWin.h"
#include "detect/network/win/SystemBuffers.h"

// room is the number of whole wide characters from p to the end of the buffer. For example, with a
// 16-byte buffer and p at byte 10, room is 3. Text with no terminator inside room gives an empty
// string rather than a cut-off one.
std::wstring CSystemBuffer::WideText(const wchar_t* p) const {
    if (!Holds(p, sizeof(wchar_t))) return {};
    const auto* base = reinterpret_cast<const uint8_t*>(m_Words.data());
    const size_t room = (m_Size - (reinterpret_cast<const uint8_t*>(p) - base)) / sizeof(wchar_t);
    const size_t n = wcsnlen(p, room);
    return n < room ? std::wstring(p, n) : std::wstring();
}

// Same rule as WideText, counted in bytes.
std::string CSystemBuffer::AnsiText(const char* p) const {
    if (!Holds(p, 1)) return {};
    const auto* base = reinterpret_cast<const uint8_t*>(m_Words.data());
    const size_t room = m_Size - (reinterpret_cast<const uint8_t*>(p) - base);
    const size_t n = strnlen(p, room);
    return n < room ? std::string(p, n) : std::string();
}

namespace {

using GetAdaptersAddressesFn = ULONG(WINAPI*)(ULONG, ULONG, PVOID, PIP_ADAPTER_ADDRESSES, PULONG);

// Fills the buffer through a call that first answers the size it needs.
template <class Call>
uint32_t SizedCall(CSystemBuffer& buffer, Call call) {
    // The buffer is emptied first, and the first call passes null to learn the size. NO_ERROR on
    // that call is turned into ERROR_NO_DATA, so callers never get success with an empty buffer.
    // The second call's result is returned as it is.
    ULONG size = 0;
    buffer.Resize(0);
    uint32_t result = call(nullptr, &size);
    // The address table answers ERROR_INSUFFICIENT_BUFFER where the others answer ERROR_BUFFER_OVERFLOW.
    if (result != ERROR_BUFFER_OVERFLOW && result != ERROR_INSUFFICIENT_BUFFER)
        return result == NO_ERROR ? ERROR_NO_DATA : result;
    buffer.Resize(size);
    ULONG given = size;
    result = call(buffer.Data(), &given);
    return result;
}

// The text of a socket address whose bytes lie in the buffer; empty when
// it does not convert.
SIpAddress AddressOf(const CSystemBuffer& buffer, const SOCKET_ADDRESS& address) {
    // The lengths are checked before sa_family is read. For IPv4 and IPv6 the raw bytes are
    // copied. Other families keep their raw family number and no bytes. The text is filled for any
    // family that WSAAddressToStringA accepts; otherwise it stays empty.
    SIpAddress out;
    const sockaddr* sa = address.lpSockaddr;
    if (address.iSockaddrLength <= 0 || !buffer.Holds(sa, static_cast<size_t>(address.iSockaddrLength)) ||
        static_cast<size_t>(address.iSockaddrLength) < sizeof(sockaddr))
        return out;
    if (sa->sa_family == AF_INET && static_cast<size_t>(address.iSockaddrLength) >= sizeof(sockaddr_in)) {
        out.family = 4;
        std::memcpy(out.bytes, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, 4);
    } else if (sa->sa_family == AF_INET6 && static_cast<size_t>(address.iSockaddrLength) >= sizeof(sockaddr_in6)) {
        out.family = 6;
        std::memcpy(out.bytes, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, 16);
    } else {
        out.family = sa->sa_family;
    }
    char text[256] = {};
    DWORD length = sizeof text;
    if (WSAAddressToStringA(const_cast<sockaddr*>(sa), static_cast<DWORD>(address.iSockaddrLength), nullptr, text,
                            &length) == 0)
        out.text = FixedFieldText(text, sizeof text);
    return out;
}

// Walks a linked list of records whose first needed bytes lie in the
// buffer (older systems write shorter records); a record outside it ends
// the walk.
template <class T, class Visit>
void WalkList(const CSystemBuffer& buffer, const T* first, size_t needed, Visit visit) {
    // The guard ends a list that loops back on itself after 100000 records. Only the first needed
    // bytes of each record are checked against the buffer.
    int32_t guard = 0;
    for (const T* p = first; p && guard < 100000; p = p->Next, ++guard) {
        if (!buffer.Holds(p, needed)) return;
        visit(*p);
    }
}

// The bytes of an address record up to its address.
template <class T>
constexpr size_t AddressRecordBytes() {
    // Records are checked only up to the end of Address, the last field read from them here.
    return offsetof(T, Address) + sizeof(SOCKET_ADDRESS);
}

// The adapter record's fields read here all lie before its IPv6 fields.
constexpr size_t kAdapterRecordBytes = offsetof(IP_ADAPTER_ADDRESSES, IfType) + sizeof(DWORD);

// One entry per record, including entries whose text did not convert, so positions follow the
// system list.
template <class T>
std::vector<SIpAddress> Addresses(const CSystemBuffer& buffer, const T* first) {
    std::vector<SIpAddress> list;
    WalkList(buffer, first, AddressRecordBytes<T>(),
             [&](const T& entry) { list.push_back(AddressOf(buffer, entry.Address)); });
    return list;
}

// A field that the record's own length and the buffer both cover.
bool HasField(const CSystemBuffer& buffer, const IP_ADAPTER_ADDRESSES& a, size_t offset, size_t size) {
    // a.Length is the size the system gave this record. Both it and the buffer must reach past the
    // field before the field is read.
    return a.Length >= offset + size && buffer.Holds(&a, offset + size);
}

void ReadPrefixes(const CSystemBuffer& buffer, const IP_ADAPTER_ADDRESSES& a, std::vector<SIpPrefix>& prefixes);
void AddOnLinkPrefixes(const CSystemBuffer& buffer, const IP_ADAPTER_UNICAST_ADDRESS_LH* first,
                       std::vector<SIpPrefix>& prefixes);

// The physical address length is clamped to the size of the array. DNS servers whose text is empty
// are dropped.
SAdapter ReadAdapter(const CSystemBuffer& buffer, const IP_ADAPTER_ADDRESSES& a) {
    SAdapter adapter;
    adapter.ifIndex = a.IfIndex;
    adapter.adapterName = buffer.AnsiText(a.AdapterName);
    adapter.description = WideToAnsi(buffer.WideText(a.Description));
    adapter.friendlyName = WideToAnsi(buffer.WideText(a.FriendlyName));
    adapter.dnsSuffix = WideToAnsi(buffer.WideText(a.DnsSuffix));
    adapter.ifType = a.IfType;
    const size_t macLength = a.PhysicalAddressLength < sizeof a.PhysicalAddress ? a.PhysicalAddressLength
                                                                                 : sizeof a.PhysicalAddress;
    adapter.physicalAddress.assign(a.PhysicalAddress, a.PhysicalAddress + macLength);
    adapter.unicast = Addresses(buffer, a.FirstUnicastAddress);
    adapter.multicast = Addresses(buffer, a.FirstMulticastAddress);
    adapter.anycast = Addresses(buffer, a.FirstAnycastAddress);
    for (const SIpAddress& server : Addresses(buffer, a.FirstDnsServerAddress))
        if (!server.text.empty()) adapter.dnsServers.push_back(server.text);
    ReadPrefixes(buffer, a, adapter.prefixes);
    // The XP record is the start of the newer one; each record's length says which it is.
    AddOnLinkPrefixes(buffer, reinterpret_cast<const IP_ADAPTER_UNICAST_ADDRESS_LH*>(a.FirstUnicastAddress),
                      adapter.prefixes);
    return adapter;
}

// The adapter's own prefix list.
void ReadPrefixes(const CSystemBuffer& buffer, const IP_ADAPTER_ADDRESSES& a, std::vector<SIpPrefix>& prefixes) {
    // FirstPrefix is read only when the record is long enough to have it. IPv6 prefixes get family
    // 6, and all others, IPv4 included, get 0.
    if (HasField(buffer, a, offsetof(IP_ADAPTER_ADDRESSES, FirstPrefix), sizeof a.FirstPrefix)) {
        const size_t prefixBytes = offsetof(IP_ADAPTER_PREFIX, PrefixLength) + sizeof(ULONG);
        WalkList(buffer, a.FirstPrefix, prefixBytes, [&](const IP_ADAPTER_PREFIX& p) {
            const SIpAddress address = AddressOf(buffer, p.Address);
            SIpPrefix prefix;
            prefix.family = address.family == 6 ? 6 : 0;
            std::memcpy(prefix.bytes, address.bytes, sizeof prefix.bytes);
            prefix.length = p.PrefixLength;
            prefix.text = address.text;
            prefixes.push_back(prefix);
        });
    }
}

// After the adapter's prefixes, the on-link prefix of each IPv6 unicast
// address: some systems list IPv4 prefixes only.
void AddOnLinkPrefixes(const CSystemBuffer& buffer, const IP_ADAPTER_UNICAST_ADDRESS_LH* first,
                       std::vector<SIpPrefix>& prefixes) {
    // needed covers the record up to OnLinkPrefixLength. Records whose own Length is shorter, the
    // older form, are skipped. Lengths above 128 are skipped too.
    const size_t needed = offsetof(IP_ADAPTER_UNICAST_ADDRESS_LH, OnLinkPrefixLength) + sizeof(UINT8);
    WalkList(buffer, first, needed, [&](const IP_ADAPTER_UNICAST_ADDRESS_LH& u) {
        if (u.Length < needed) return;
        const SIpAddress address = AddressOf(buffer, u.Address);
        if (address.family != 6 || u.OnLinkPrefixLength > 128) return;
        SIpPrefix prefix;
        prefix.family = 6;
        std::memcpy(prefix.bytes, address.bytes, sizeof prefix.bytes);
        // The address is masked to its prefix before it is turned into text. For example,
        // 2001:db8:1:2::5 with length 64 becomes 2001:db8:1:2::.
        MaskIPv6(prefix.bytes, u.OnLinkPrefixLength);
        prefix.length = u.OnLinkPrefixLength;
        sockaddr_in6 masked{};
        masked.sin6_family = AF_INET6;
        std::memcpy(&masked.sin6_addr, prefix.bytes, sizeof prefix.bytes);
        char text[256] = {};
        DWORD length = sizeof text;
        if (WSAAddressToStringA(reinterpret_cast<sockaddr*>(&masked), sizeof masked, nullptr, text, &length) != 0)
            return;
        prefix.text = FixedFieldText(text, sizeof text);
        prefixes.push_back(prefix);
    });
}

// The first entry is embedded in the parent record, so it is read directly; the entries after it
// are reached through Next. Empty texts are kept here, and callers filter them.
std::vector<std::string> AddrStrings(const CSystemBuffer& buffer, const IP_ADDR_STRING& first, bool firstInside) {
    std::vector<std::string> texts;
    if (firstInside) texts.push_back(FixedFieldText(first.IpAddress.String, sizeof first.IpAddress.String));
    WalkList(buffer, first.Next, sizeof(IP_ADDR_STRING), [&](const IP_ADDR_STRING& s) {
        texts.push_back(FixedFieldText(s.IpAddress.String, sizeof s.IpAddress.String));
    });
    return texts;
}

}  // namespace

uint32_t WinReadAdaptersAddresses(void* entry, std::vector<SAdapter>& adapters) {
    // entry must be the GetAdaptersAddresses function. AF_UNSPEC asks for both families, and
    // GAA_FLAG_INCLUDE_PREFIX fills FirstPrefix.
    auto getAdaptersAddresses = reinterpret_cast<GetAdaptersAddressesFn>(entry);
    CSystemBuffer buffer;
    const uint32_t result = SizedCall(buffer, [&](void* data, ULONG* size) {
        return getAdaptersAddresses(AF_UNSPEC, GAA_FLAG_INCLUDE_PREFIX, nullptr,
                                    static_cast<PIP_ADAPTER_ADDRESSES>(data), size);
    });
    if (result != NO_ERROR) return result;
    WalkList(buffer, static_cast<const IP_ADAPTER_ADDRESSES*>(buffer.Data()), kAdapterRecordBytes,
             [&](const IP_ADAPTER_ADDRESSES& a) { adapters.push_back(ReadAdapter(buffer, a)); });
    return 0;
}

uint32_t WinReadAdaptersInfo(std::vector<SLegacyAdapter>& adapters) {
    CSystemBuffer buffer;
    const uint32_t result =
        SizedCall(buffer, [](void* data, ULONG* size) { return GetAdaptersInfo(static_cast<PIP_ADAPTER_INFO>(data), size); });
    if (result != NO_ERROR) return result;
    // Each adapter record must lie whole inside the buffer.
    WalkList(buffer, static_cast<const IP_ADAPTER_INFO*>(buffer.Data()), sizeof(IP_ADAPTER_INFO), [&](const IP_ADAPTER_INFO& a) {
        SLegacyAdapter entry;
        entry.index = a.Index;
        entry.adapterName = FixedFieldText(a.AdapterName, sizeof a.AdapterName);
        entry.description = FixedFieldText(a.Description, sizeof a.Description);
        entry.type = a.Type;
        const size_t length = a.AddressLength < sizeof a.Address ? a.AddressLength : sizeof a.Address;
        entry.address.assign(a.Address, a.Address + length);
        // The embedded first address is always added, even when its text is empty. Later entries
        // are reached through Next.
        entry.ipAddresses.push_back({FixedFieldText(a.IpAddressList.IpAddress.String, sizeof a.IpAddressList.IpAddress.String),
                                     FixedFieldText(a.IpAddressList.IpMask.String, sizeof a.IpAddressList.IpMask.String)});
        WalkList(buffer, a.IpAddressList.Next, sizeof(IP_ADDR_STRING), [&](const IP_ADDR_STRING& s) {
            entry.ipAddresses.push_back({FixedFieldText(s.IpAddress.String, sizeof s.IpAddress.String),
                                         FixedFieldText(s.IpMask.String, sizeof s.IpMask.String)});
        });
        entry.gateways = AddrStrings(buffer, a.GatewayList, true);
        entry.dhcpEnabled = a.DhcpEnabled != 0;
        entry.dhcpServer = FixedFieldText(a.DhcpServer.IpAddress.String, sizeof a.DhcpServer.IpAddress.String);
        entry.haveWins = a.HaveWins != 0;
        entry.primaryWins = FixedFieldText(a.PrimaryWinsServer.IpAddress.String, sizeof a.PrimaryWinsServer.IpAddress.String);
        entry.secondaryWins =
            FixedFieldText(a.SecondaryWinsServer.IpAddress.String, sizeof a.SecondaryWinsServer.IpAddress.String);
        adapters.push_back(std::move(entry));
    });
    return 0;
}

uint32_t WinReadIpAddrTable(std::vector<SIpAddrRow>& rows) {
    CSystemBuffer buffer;
    const uint32_t result = SizedCall(
        buffer, [](void* data, ULONG* size) { return GetIpAddrTable(static_cast<PMIB_IPADDRTABLE>(data), size, FALSE); });
    if (result != NO_ERROR) return result;
    // head is the size of the entry count before the rows.
    const size_t head = offsetof(MIB_IPADDRTABLE, table);
    if (buffer.Size() < head) return ERROR_INVALID_DATA;
    const auto* table = static_cast<const MIB_IPADDRTABLE*>(buffer.Data());
    const size_t room = (buffer.Size() - head) / sizeof(MIB_IPADDRROW);
    // The count is limited to the rows that fit. For example, room for 2 rows with dwNumEntries 5
    // gives 2 rows.
    const size_t count = table->dwNumEntries < room ? table->dwNumEntries : room;
    for (size_t i = 0; i < count; ++i) {
        const MIB_IPADDRROW& r = table->table[i];
        SIpAddrRow row;
        // The address and mask are copied as the raw four bytes the table holds.
        std::memcpy(row.address, &r.dwAddr, 4);
        std::memcpy(row.mask, &r.dwMask, 4);
        row.ifIndex = r.dwIndex;
        rows.push_back(row);
    }
    return 0;
}

bool WinReadPerAdapterInfo(uint32_t ifIndex, SPerAdapterInfo& info) {
    CSystemBuffer buffer;
    const uint32_t result = SizedCall(buffer, [&](void* data, ULONG* size) {
        return GetPerAdapterInfo(ifIndex, static_cast<PIP_PER_ADAPTER_INFO>(data), size);
    });
    // Any failure, ERROR_NO_DATA included, or a buffer smaller than the record gives false, and
    // info is left unchanged.
    if (result != NO_ERROR || !buffer.HoldsRecord(static_cast<const IP_PER_ADAPTER_INFO*>(buffer.Data()))) return false;
    const auto* p = static_cast<const IP_PER_ADAPTER_INFO*>(buffer.Data());
    info.autoConfigEnabled = p->AutoconfigEnabled != 0;
    info.autoConfigActive = p->AutoconfigActive != 0;
    // Empty server texts are dropped.
    for (const std::string& server : AddrStrings(buffer, p->DnsServerList, true))
        if (!server.empty()) info.dnsServers.push_back(server);
    return true;
}

bool WinReadNetworkParams(SNetworkParams& params) {
    CSystemBuffer buffer;
    const uint32_t result =
        SizedCall(buffer, [](void* data, ULONG* size) { return GetNetworkParams(static_cast<PFIXED_INFO>(data), size); });
    // Returns false without changing params when the call fails or the buffer cannot hold a whole
    // record.
    if (result != NO_ERROR || !buffer.HoldsRecord(static_cast<const FIXED_INFO*>(buffer.Data()))) return false;
    const auto* f = static_cast<const FIXED_INFO*>(buffer.Data());
    params.hostName = FixedFieldText(f->HostName, sizeof f->HostName);
    params.domainName = FixedFieldText(f->DomainName, sizeof f->DomainName);
    params.scopeId = FixedFieldText(f->ScopeId, sizeof f->ScopeId);
    params.nodeType = f->NodeType;
    params.enableRouting = f->EnableRouting != 0;
    params.enableProxy = f->EnableProxy != 0;
    params.enableDns = f->EnableDns != 0;
    return true;
}
