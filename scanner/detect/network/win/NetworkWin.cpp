// The network step of the Windows detector.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <lm.h>
#include <nb30.h>
#include <ras.h>
#include <wlanapi.h>
#include <wsipx.h>
#include <wsnwlink.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/CodePage.h"
#include "core/HwRoot.h"
#include "core/OSUtils.h"
#include "core/OSVersionInfo.h"
#include "core/ScanLogger.h"
#include "core/ScanThrottle.h"
#include "core/WmiQuery.h"
#include "core/win/Registry.h"
#include "core/win/SystemError.h"
#include "detect/detector/win/DllBindings.h"
#include "detect/detector/win/HWWin32.h"
#include "detect/network/AdapterTables.h"
#include "detect/network/DialUp.h"
#include "detect/network/NetworkIds.h"
#include "detect/network/NetworkShares.h"
#include "detect/network/NetworkText.h"
#include "detect/network/TcpIpGlobals.h"
#include "detect/network/win/AdapterTablesWin.h"
#include "detect/network/win/NetworkWin.h"
#include "detect/network/win/SystemBuffers.h"
#include "detect/os/AccountNames.h"

namespace {

// Test numbers passed to IsTestOn to switch each part of the network step on or off.
enum : int32_t { kTestTcpIp = 24, kTestIpx = 25, kTestNetBios = 26, kTestShares = 27 };

const char kTcpipParameters[] = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\Tcpip\\Parameters";

// What storing the adapters asks of this system.
class CWinNetworkLookups : public INetworkLookups {
public:
    uint32_t LinkSpeed(const std::string& description) override { return WinGetLinkSpeedFromWMI(description); }
    std::string DnsNames(const std::string& address) override { return OSGetDNSNames(address); }
    bool PerAdapterInfo(uint32_t ifIndex, SPerAdapterInfo& info) override {
        return WinReadPerAdapterInfo(ifIndex, info);
    }
    bool IsAdapterWireless(const std::string& adapterName) override { return WinIsAdapterWireless(adapterName); }
    // The static Domain value comes first, and DhcpDomain only when that is empty; empty when
    // neither is set.
    std::string AdapterDomain(const std::string& adapterName) override {
        const std::string key = std::string(kTcpipParameters) + "\\Interfaces\\" + adapterName;
        std::string domain = WinRegGetValue(key, "Domain", nullptr, false);
        if (domain.empty()) domain = WinRegGetValue(key, "DhcpDomain", nullptr, false);
        return domain;
    }
};

bool NetbiosCall(NCB& ncb) { return Netbios(&ncb) == NRC_GOODRET; }

// Enumerates the NetBIOS LANA numbers, resets each one, then asks its adapter status. found
// becomes true only when at least one address text is stored.
void GetNetBiosAdapters(CHwRoot& store, bool& found) {
    NCB ncb{};
    LANA_ENUM lanas{};
    ncb.ncb_command = NCBENUM;
    ncb.ncb_buffer = reinterpret_cast<PUCHAR>(&lanas);
    ncb.ncb_length = sizeof lanas;
    if (NetbiosCall(ncb)) {
        // Count clamped to the size of the lana array, whatever length the call reports.
        const size_t count = lanas.length < sizeof lanas.lana ? lanas.length : sizeof lanas.lana;
        for (size_t i = 0; i < count; ++i) {
            // The NCB is cleared before each command, so no field from the previous command
            // carries over.
            ncb = NCB{};
            ncb.ncb_command = NCBRESET;
            ncb.ncb_lana_num = lanas.lana[i];
            if (!NetbiosCall(ncb)) continue;
            uint8_t status[512] = {};
            ncb = NCB{};
            ncb.ncb_command = NCBASTAT;
            ncb.ncb_lana_num = lanas.lana[i];
            std::memset(ncb.ncb_callname, ' ', NCBNAMSZ);
            // A call name of '*' padded with spaces asks for the status of the local adapter.
            ncb.ncb_callname[0] = '*';
            ncb.ncb_buffer = status;
            ncb.ncb_length = sizeof status;
            if (!NetbiosCall(ncb)) continue;
            // On return ncb_length holds the bytes filled; it is clamped to the buffer.
            const size_t filled = ncb.ncb_length < sizeof status ? ncb.ncb_length : sizeof status;
            const std::string text = NetBiosAddressText(status, filled);
            if (text.empty()) continue;
            found = true;
            AddNetworkAddress(store, netid::kNetBiosAddress, text);
        }
    }
    CScanThrottle::Pause(kThrottleDetectionItem);
}

// Opens an IPX socket and asks its adapter count; what it finds is not
// stored (the transport list gives the IPX values).
void ProbeIpx(bool& found) {
    // found is only ever cleared here, so IPX is reported when GetTransports classifies a
    // transport as IPX.
    found = false;
    CWinSockSession sockets;
    if (!sockets.Started()) return;
    CSocket s(socket(AF_IPX, SOCK_DGRAM, NSPROTO_IPX));
    if (!s.Valid()) return;
    SOCKADDR_IPX address{};
    address.sa_family = AF_IPX;
    if (bind(s.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        int adapters = 0, length = sizeof adapters;
        // When the option is unknown (WSAENOPROTOOPT), one adapter is assumed.
        if (getsockopt(s.Get(), NSPROTO_IPX, IPX_MAX_ADAPTER_NUM, reinterpret_cast<char*>(&adapters), &length) != 0 &&
            WSAGetLastError() == WSAENOPROTOOPT)
            adapters = 1;
        LogDebug("%s: IPX adapters: %d", "CHWWin32::ProbeIpx", adapters);
    }
    CScanThrottle::Pause(kThrottleDetectionItem);
}

int32_t ClassifyTransport(const std::string& deviceName) {
    // With an empty key name, no registry read happens and the title stays empty.
    const std::string name = TransportKeyName(deviceName);
    const std::string title =
        name.empty() ? std::string()
                     : WinRegGetValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\MICROSOFT\\" + name + "\\CurrentVersion", "Title",
                                      nullptr, false);
    return ClassifyTransportTitle(name, title);
}

void GetTransports(CHwRoot& store, bool& ipxFound, bool& netBiosFound) {
    CNetApiBuffer<WKSTA_TRANSPORT_INFO_0> buffer;
    DWORD read = 0, total = 0;
    // Level 0 with MAX_PREFERRED_LENGTH gets all transports in one buffer allocated by the system
    // and freed on scope exit.
    const NET_API_STATUS status = NetWkstaTransportEnum(nullptr, 0, buffer.Out(), MAX_PREFERRED_LENGTH, &read, &total, nullptr);
    if (status == NERR_Success && buffer.Get()) {
        for (DWORD i = 0; i < read; ++i) {
            const WKSTA_TRANSPORT_INFO_0& t = buffer.Get()[i];
            // Transports without a name are skipped; a missing address is stored as empty text.
            if (!t.wkti0_transport_name) continue;
            const std::string address = t.wkti0_transport_address ? WideToAnsi(t.wkti0_transport_address) : "";
            switch (ClassifyTransport(WideToAnsi(t.wkti0_transport_name))) {
            case kTransportIPX:
                ipxFound = true;
                AddNetworkAddress(store, netid::kIPXAddress, address);
                break;
            case kTransportNetBios:
                netBiosFound = true;
                AddNetworkAddress(store, netid::kNetBiosAddress, address);
                break;
            default: break;
            }
        }
    }
    CScanThrottle::Pause(kThrottleDetectionItem);
}

void GetTcpIpGlobals(CHwRoot& store) {
    SNetworkParams params;
    // Parameters are stored only when they were read, while the DNS suffix search list is always
    // stored.
    if (WinReadNetworkParams(params)) StoreNetworkParams(store, params);
    StoreDnsSuffixes(store, WinRegGetValue(kTcpipParameters, "SearchList", nullptr, false));
}

void DetectAdaptersLegacy(CHwRoot& store, INetworkLookups& lookups) {
    std::vector<SLegacyAdapter> adapters;
    if (WinReadAdaptersInfo(adapters) == 0) StoreLegacyAdapters(store, adapters, lookups);
}

// Uses GetAdaptersAddresses when it works, and falls back to the legacy adapter table when it
// fails. The legacy table and the IP address rows are optional extras, passed as null when they
// could not be read.
void DetectAdaptersInfo(CHwRoot& store, void* getAdaptersAddresses, INetworkLookups& lookups) {
    std::vector<SAdapter> adapters;
    const uint32_t result = WinReadAdaptersAddresses(getAdaptersAddresses, adapters);
    if (result != 0) {
        LogDebug("%s: GetAdaptersAddresses() failed: %lu (%s)", "CHWWin32::DetectAdaptersInfo",
                 static_cast<unsigned long>(result), WinGetSystemErrorText(result).c_str());
        DetectAdaptersLegacy(store, lookups);
        return;
    }
    std::vector<SLegacyAdapter> legacy;
    std::vector<SIpAddrRow> rows;
    const bool haveLegacy = WinReadAdaptersInfo(legacy) == 0;
    const bool haveRows = WinReadIpAddrTable(rows) == 0;
    SWirelessCheck wireless;
    const int32_t windows = WinGetWindowsName();
    // The WLAN interface check is switched on only for XP, 2003 and 2003 R2.
    wireless.on = windows == kWinNameXP || windows == kWinName2003 || windows == kWinName2003R2;
    if (wireless.on) wireless.listRead = WinEnumerateWirelessAdapters(wireless.guids);
    StoreAdapters(store, adapters, haveLegacy ? &legacy : nullptr, haveRows ? &rows : nullptr, wireless, lookups);
}

bool DetectTcpIp(CHwRoot& store) {
    // The WinSock session stays open for the whole TCP/IP detection, including DNS name lookups
    // for adapters. The function is false only when WSAStartup fails.
    CWinSockSession sockets;
    if (!sockets.Started()) return false;
    GetTcpIpGlobals(store);
    CWinNetworkLookups lookups;
    CDllBinding* binding = GetIpHlpApiBinding();
    if (binding && binding->Has(kGetAdaptersAddresses))
        DetectAdaptersInfo(store, reinterpret_cast<void*>(binding->m_Entries[kGetAdaptersAddresses]), lookups);
    else
        DetectAdaptersLegacy(store, lookups);
    // Released after either path, whether the binding was found or not.
    ReleaseIpHlpApiBinding();
    CScanThrottle::Pause(kThrottleDetectionItem);
    return true;
}

void StoreUserInformation(CHwRoot& store) {
    LogMsg("msg_hwd_GetUserInfo");
    store.AddString(netid::kLocalMachineID, nullptr, WinGetComputerName());
    store.AddString(netid::kNetworkLogonName, nullptr, WinGetUserName());
    store.AddString(netid::kNetworkLogonDomain, nullptr, WinGetUserDomainName());
    store.AddString(netid::kDomainName, nullptr, WinGetWorkgroupName());
}

}  // namespace

// Runs NetBIOS, IPX and TCP/IP as their tests allow. The transport list may then set more found
// flags, so the installed values for NetBIOS and IPX are written after it. User names, dial-up
// entries and the primary NIC follow without a test check. Always returns 0.
int32_t CHWWin32::VDetectNetwork() {
    CHwRoot& store = GetStore();
    LogMsg("msg_hwd_GetNet");
    bool netBiosFound = false, ipxFound = false;
    const bool netBiosOn = IsTestOn(kTestNetBios), ipxOn = IsTestOn(kTestIpx);
    if (netBiosOn) {
        LogMsgOpenLine("msg_hwd_GetNETBIOS");
        GetNetBiosAdapters(store, netBiosFound);
        LogHwTestResult(netBiosFound, "msg_hwd_GetNETBIOS");
    }
    if (ipxOn) {
        LogMsgOpenLine("msg_hwd_GetIPX");
        ProbeIpx(ipxFound);
        LogHwTestResult(ipxFound, "msg_hwd_GetIPX");
    }
    if (IsTestOn(kTestTcpIp)) {
        LogMsgOpenLine("msg_hwd_GetTCPIP");
        const bool tcpIp = DetectTcpIp(store);
        store.AddEnum(netid::kTCPIPInstalled, nullptr, tcpIp ? 1 : 0);
        LogHwTestResult(tcpIp, "msg_hwd_GetTCPIP");
    }
    // Transports are read only when the NetBIOS or the IPX test is on.
    if (netBiosOn || ipxOn) GetTransports(store, ipxFound, netBiosFound);
    if (netBiosFound) store.AddEnum(netid::kNetBiosInstalled, nullptr, 1);
    if (ipxFound) store.AddEnum(netid::kIPXInstalled, nullptr, 1);
    StoreUserInformation(store);
    if (IsTestOn(kTestShares)) {
        LogMsg("msg_hwd_GetShareList");
        // Captures this so that every share lookup uses this detector's host.
        StoreShares(store, [this](CNetworkShare& share) { return WinGetShareInfo(share, GetHost()); });
    }
    WinGetDialUpNetworking(store);
    AssignPrimaryNIC();
    return 0;
}
