// The primary-address choice of the detector base.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>

#include "detect/network/win/AddressText.h"
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#endif

#include "core/HwIndex.h"
#include "core/HwItemEnumerator.h"
#include "core/HwRoot.h"
#include "core/Parameters.h"
#include "core/ScanLogger.h"
#include "core/TextHelpers.h"
#include "detect/detector/HWDetect.h"
#include "detect/detector/HwUtils.h"
#include "detect/network/NetworkIds.h"

namespace {

// Returns null when the conversion fails; FindPrimaryIP treats that as the end of the look-up.
const char* AddressText(int family, const void* address, char* text, size_t size) {
#ifdef _WIN32
    return WinAddressText(family, address, text, size);
#else
    return inet_ntop(family, address, text, size);
#endif
}

// Winsock's start and stop around the look-up; nothing to do elsewhere.
class CSocketsSession {
public:
    // Asks for Winsock 2.0. Started() stays false when WSAStartup fails, and then the destructor
    // skips WSACleanup, so the start and the cleanup always come in pairs.
    CSocketsSession() {
#ifdef _WIN32
        WSADATA data;
        m_Started = WSAStartup(MAKEWORD(2, 0), &data) == 0;
#else
        m_Started = true;
#endif
    }
    ~CSocketsSession() {
#ifdef _WIN32
        if (m_Started) WSACleanup();
#endif
    }
    CSocketsSession(const CSocketsSession&) = delete;
    CSocketsSession& operator=(const CSocketsSession&) = delete;
    bool Started() const { return m_Started; }

private:
    bool m_Started = false;
};

// On Windows the error comes from WSAGetLastError, and elsewhere from errno. Both are read
// directly after the failed conversion.
int LastSocketError() {
#ifdef _WIN32
    return WSAGetLastError();
#else
    return errno;
#endif
}

// One address of the network group with what the choice reads of it.
struct SCandidate {
    std::unique_ptr<CHwIndex> index;
    std::string text;
};

// An address without a stored type counts as not IPv4.
bool IsIPv4Address(const CHwRoot& store, const CHwIndex& index) {
    CParameters type;
    return store.GetValue(netid::kNICIPAddressType, &index, type) && type.GetEnum() == netid::kAddrIPv4;
}

// The adapter's type text; false when it has none.
bool AdapterTypeName(const CHwRoot& store, const CHwIndex& address, std::string& type) {
    // Level 1 of an address index is its adapter, so the type is read from the adapter that owns
    // the address.
    const CHwIndex card = CHwIndex::Single(address.GetAt(1));
    CParameters p;
    if (!store.GetValue(netid::kNICType, &card, p)) return false;
    type = p.ToString();
    return true;
}

// The text must equal, exactly, the name GetIfType gives for the wireless interface type.
bool IsWirelessType(const std::string& type) { return type == CHwUtils::GetIfType(netid::kIfTypeWireless); }

// Sets bit 1 of the address flags. The number is used only in the log message.
void MarkPrimary(CHwRoot& store, const char* method, const CHwIndex& index, int32_t number) {
    LogDebug("%s: Set number %d as primary IP.", method, number);
    store.AddBitmap(netid::kNICIPAddressFlags, &index, 1);
}

}  // namespace

// Takes the first DNS name entry of an IPv4 address that matches the host name and belongs to a
// non-wireless adapter. If none is found, it takes the first matching wireless one. Returns false,
// marking nothing, when the host name is empty, there are no DNS names, or nothing matches.
bool CHWDetect::AssignPrimaryIPFromDNS() {
    const char* method = "CHWDetect::AssignPrimaryIPFromDNS";
    CHwRoot& store = GetStore();
    const std::string host = AsciiLowerCase(store.GetValueText(netid::kIPHostName, nullptr));
    if (host.empty()) {
        LogDebug("%s: Failed to assign primary NIC: hostname is empty string.", method);
        return false;
    }
    LogDebug("%s: hostname %s is being used to detect primary IP address.", method, host.c_str());
    CHwItemEnumerator names(store, netid::kNICIPAddressDNSNames, nullptr);
    if (!names.First()) {
        LogDebug("%s: Failed to assign primary NIC: can not enumerate DNS names IP addresses", method);
        return false;
    }
    std::unique_ptr<CHwIndex> chosen;
    int32_t chosenNumber = -1, number = 0;
    // The increment also runs on each continue, so number counts every enumerated item, skipped
    // ones included, and the logged number is the item's position in the enumeration.
    for (bool more = true; more; more = names.Next(), ++number) {
        CParameters p;
        std::unique_ptr<CHwIndex> index = names.GetCurrentIndex(p);
        if (!index || !IsIPv4Address(store, *index)) continue;
        const std::string text = p.ToString();
        LogDebug("%s: index: %d:%d, dimension: %d, DNS Names: %s", method, index->GetAt(1), index->GetAt(2),
                 index->GetLevelCount(), text.c_str());
        bool matched = false;
        size_t at = 0;
        while (!matched && at < text.size()) {
            const size_t start = text.find_first_not_of(" \t", at);
            if (start == std::string::npos) break;
            // find_first_of gives npos for the last name in the text; min limits the end to the
            // text length.
            const size_t end = std::min(text.find_first_of(" \t", start), text.size());
            const std::string name = AsciiLowerCase(text.substr(start, end - start));
            LogDebug("%s: Try DNS name %s.", method, name.c_str());
            // A name matches only when it starts with host plus a dot. For host "pc1", the name
            // "pc1.corp" matches, while "pc1" alone and "pc10.corp" do not.
            matched = name.compare(0, host.size() + 1, host + ".") == 0;
            at = end;
        }
        if (!matched) {
            LogDebug("%s: DNS %s does not match.", method, text.c_str());
            continue;
        }
        LogDebug("%s: DNS %s matches.", method, text.c_str());
        std::string type;
        if (!AdapterTypeName(store, *index, type)) {
            LogDebug("%s: Get NICType for %s %d failed.", method, text.c_str(), index->GetAt(1));
            continue;
        }
        if (!IsWirelessType(type)) {
            LogDebug("%s: Found number %d non-wireless IP.", method, number);
            // A non-wireless match wins at once and ends the loop. For example, if item 0 is a
            // wireless match and item 1 a wired match, item 1 is marked.
            chosen = std::move(index);
            chosenNumber = number;
            break;
        }
        // Only the first wireless match is kept, as a fallback in case no wired match comes later.
        if (!chosen) {
            LogDebug("%s: Found number %d wireless IP.", method, number);
            chosen = std::move(index);
            chosenNumber = number;
        }
    }
    if (!chosen) {
        LogDebug("%s: Failed to assign primary NIC via DNS name.", method);
        return false;
    }
    MarkPrimary(store, method, *chosen, chosenNumber);
    return true;
}

// The DNS-name choice is tried first. Only when it fails is the host name resolved and matched
// against the stored IPv4 addresses.
void CHWDetect::AssignPrimaryNIC() {
    const char* method = "CHWDetect::AssignPrimaryNIC";
    if (AssignPrimaryIPFromDNS()) return;
    CHwRoot& store = GetStore();
    // Here the host name is not lower-cased; it goes to the resolver as stored.
    const std::string host = store.GetValueText(netid::kIPHostName, nullptr);
    if (host.empty()) {
        LogDebug("%s: Failed to assign primary NIC: hostname is empty string.", method);
        return;
    }
    LogDebug("%s: hostname %s is being used to detect primary IP address.", method, host.c_str());
    std::vector<std::string> list;
    {
        // The socket session lives only in this block, so WSACleanup runs right after the look-up.
        // Address texts are produced inside FindPrimaryIP while Winsock is started.
        CSocketsSession sockets;
        if (!sockets.Started()) {
            LogDebug("%s: WSAStartup failed.", method);
            return;
        }
        if (!FindPrimaryIP(host, list)) {
            LogDebug("%s: Failed to find Primary IP.", method);
            return;
        }
    }
    // FindPrimaryIP can succeed with an empty list, for example when every address is a loopback
    // address or the address length is odd.
    if (list.empty()) {
        LogDebug("%s: Failed to assign primary NIC: can not find a valid primary IP address.", method);
        return;
    }
    CHwItemEnumerator addresses(store, netid::kNICIPAddress, nullptr);
    if (!addresses.First()) {
        LogDebug("%s: Failed to assign primary NIC: can not enumerate IP addresses", method);
        return;
    }
    std::unique_ptr<CHwIndex> chosen;
    int32_t chosenNumber = -1, number = 0;
    for (bool more = true; more; more = addresses.Next(), ++number) {
        CParameters p;
        std::unique_ptr<CHwIndex> index = addresses.GetCurrentIndex(p);
        if (!index || !IsIPv4Address(store, *index)) continue;
        const std::string ip = p.ToString();
        LogDebug("%s: IP address: %s, index: %d:%d, dimension: %d", method, ip.c_str(), index->GetAt(1),
                 index->GetAt(2), index->GetLevelCount());
        bool listed = false;
        // An address counts as listed when any entry equals it, ignoring case.
        for (const std::string& entry : list) listed = listed || EqualNoCase(entry, ip);
        if (!listed) {
            LogDebug("%s: IP %s is not in the primary IP list.", method, ip.c_str());
            continue;
        }
        LogDebug("%s: IP %s is in the primary IP list.", method, ip.c_str());
        CHwIndex firstGateway(2);
        firstGateway.SetAt(1, index->GetAt(1));
        firstGateway.SetAt(2, 0);
        CParameters gateway;
        if (!store.GetValue(netid::kNICGateway, &firstGateway, gateway) || EqualNoCase(gateway.ToString(), "0.0.0.0")) {
            LogDebug("%s: IP %s does not have a valid gateway.", method, ip.c_str());
            continue;
        }
        LogDebug("%s: IP %s has a valid gateway.", method, ip.c_str());
        std::string type;
        if (!AdapterTypeName(store, *index, type)) {
            LogDebug("%s: Get NICType for %s %d failed.", method, ip.c_str(), index->GetAt(1));
            continue;
        }
        // Same rule as the DNS choice: the first wired address wins at once, and otherwise the
        // first wireless one is kept.
        if (!IsWirelessType(type)) {
            LogDebug("%s: Found number %d non-wireless IP %s.", method, number, ip.c_str());
            chosen = std::move(index);
            chosenNumber = number;
            break;
        }
        if (!chosen) {
            LogDebug("%s: Found number %d wireless IP %s.", method, number, ip.c_str());
            chosen = std::move(index);
            chosenNumber = number;
        }
    }
    if (!chosen) {
        LogDebug("%s: Failed to assign primary NIC.", method);
        return;
    }
    MarkPrimary(store, method, *chosen, chosenNumber);
}

bool CHWDetect::FindPrimaryIP(const std::string& host, std::vector<std::string>& addresses) {
    const char* method = "CHWDetect::FindPrimaryIP";
    const hostent* entry = gethostbyname(host.c_str());
    if (!entry) {
        LogDebug("%s: failed to call gethostbyname() against %s.", method, host.c_str());
        return false;
    }
    LogDebug("%s: successfully called gethostbyname() against %s. Address of hptr: 0x%p", method, host.c_str(),
             static_cast<const void*>(entry));
    if (entry->h_addrtype != AF_INET && entry->h_addrtype != AF_INET6) {
        LogDebug("%s: address type returned by gethostbyname() for %s is not AF_INET or AF_INET6", method,
                 host.c_str());
        return false;
    }
    LogDebug("%s: after hptr->h_addrtype check ", method);
    if (!entry->h_addr_list) {
        LogDebug("%s: gethostbyname() returns NULL pointer for address_list of %s", method, host.c_str());
        return false;
    }
    LogDebug("%s: after hptr->h_addr_list check ", method);
    if (!entry->h_addr_list[0]) {
        LogDebug("%s: gethostbyname() returns NULL pointer for address_list[0] of %s", method, host.c_str());
        return false;
    }
    LogDebug("%s: after hptr->h_addr check ", method);
    const int family = entry->h_addrtype;
    // IPv4 addresses are 4 bytes long and IPv6 addresses 16.
    const size_t length = family == AF_INET ? 4 : 16;
    // A length other than the family's would read past the address.
    if (entry->h_length != static_cast<int>(length)) return true;
    // The raw bytes of the first address are logged only when the log level is above 0.
    if (GetLogLevel() > 0) {
        LogDebug("%s: h_length of hptr->h_addr: %d", method, entry->h_length);
        const auto* first = reinterpret_cast<const unsigned char*>(entry->h_addr_list[0]);
        for (size_t i = 0; i < length; ++i)
            LogDebug("%s: Value of the %dth byte of hptr->h_addr: hex: %.2x, dec: %u", method, static_cast<int>(i),
                     first[i], first[i]);
    }
    for (char* const* address = entry->h_addr_list; *address; ++address) {
        // 65 bytes is more than the longest IPv6 text, which fits in 46.
        char text[65] = {};
        if (!AddressText(family, *address, text, sizeof text)) {
            LogDebug("%s: failed to call inet_ntop() against the hptr->h_addr. Error code: %lu (%s)", method,
                     static_cast<unsigned long>(LastSocketError()), "");
            return false;
        }
        const std::string ip = text;
        if (ip == "127.0.0.1" || ip == "::1") continue;
        LogDebug("%s: Add IP address %s from gethostbyname()", method, ip.c_str());
        addresses.push_back(ip);
    }
    return true;
}
