// Windows sources of the network step beyond the adapter tables.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CHwRoot;
class IDetectorHost;
struct CNetworkShare;

// Mbps of the adapter's link through WMI; 0 when unknown.
uint32_t WinGetLinkSpeedFromWMI(const std::string& description);
// The GUID texts of the WLAN interfaces; false when the list could not be read.
bool WinEnumerateWirelessAdapters(std::vector<std::string>& guids);
// Asks the adapter's driver for 802.11 rates.
bool WinIsAdapterWireless(const std::string& adapterName);
// The share of share.index, the list fetched once with the service's rights.
bool WinGetShareInfo(CNetworkShare& share, IDetectorHost& host);
void WinGetDialUpNetworking(CHwRoot& store);
