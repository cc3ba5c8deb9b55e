// Definition ids of the network group.
#pragma once
#include <cstdint>

namespace netid {
// Ids the store receives as the id of AddString, AddInt and AddEnum, or as the kind of
// NewInstance.
constexpr int32_t kTCPIPInstalled = 0x10A4;
constexpr int32_t kIPHostName = 0x10A6;
constexpr int32_t kIPDomain = 0x1171;
constexpr int32_t kIPNodeType = 0x1173;
constexpr int32_t kIPNetBiosScopeID = 0x1174;
constexpr int32_t kIPRoutingEnabled = 0x1175;
constexpr int32_t kIPWinsProxyEnabled = 0x1176;
constexpr int32_t kIPNetBIOSUsesDNS = 0x1177;
constexpr int32_t kIPDNSSuffix = 0x1183;
// kNetworkCards and kNICIPAddresses are instance kinds. Each card is created without a parent, and
// each address instance is created under its card. The kNIC ids are values of a card or of an
// address.
constexpr int32_t kNetworkCards = 0x190E;
constexpr int32_t kNICInterfaceName = 0x17DD;
constexpr int32_t kNICDescription = 0x1178;
constexpr int32_t kNICType = 0x1179;
constexpr int32_t kNICCurrentSpeed = 0x17FC;
constexpr int32_t kNICPhysicalAddress = 0x117A;
constexpr int32_t kNICIPAddresses = 0x190F;
constexpr int32_t kNICIPAddress = 0x117B;
constexpr int32_t kNICIPAddressDNSNames = 0x182D;
constexpr int32_t kNICSubnetMask = 0x117C;
constexpr int32_t kNICIPAddressType = 0x17FE;
constexpr int32_t kNICIPAddressFlags = 0x1812;
constexpr int32_t kNICDNSServer = 0x1184;
constexpr int32_t kNICGateway = 0x117D;
constexpr int32_t kNICUsesDHCP = 0x117E;
constexpr int32_t kNICDHCPServer = 0x117F;
constexpr int32_t kNICPrimaryWins = 0x1181;
constexpr int32_t kNICSecondaryWins = 0x1182;
constexpr int32_t kNICDNSPrimarySuffix = 0x13F5;
constexpr int32_t kNICAutoConfigEnabled = 0x1185;
constexpr int32_t kNICAutoConfigActive = 0x1186;
constexpr int32_t kNetBiosInstalled = 0x10AA;
constexpr int32_t kIPXInstalled = 0x10A7;
constexpr int32_t kNetBiosAddress = 0x10AB;
constexpr int32_t kIPXAddress = 0x10A8;
constexpr int32_t kLocalMachineID = 0x10AE;
constexpr int32_t kNetworkLogonName = 0x10AC;
constexpr int32_t kNetworkLogonDomain = 0x17FB;
constexpr int32_t kDomainName = 0x10AD;
// kNetworkShares is the instance kind of one share, and the share ids after it are its values.
constexpr int32_t kNetworkShares = 0x13E8;
constexpr int32_t kNetworkShareName = 0x13E9;
constexpr int32_t kNetworkSharePath = 0x13EA;
constexpr int32_t kNetworkShareRemark = 0x13EB;
constexpr int32_t kNetworkShareMaxUsers = 0x13EC;
constexpr int32_t kNetworkShareType = 0x13ED;
constexpr int32_t kNetworkShareSpecial = 0x13EE;
constexpr int32_t kNetworkSharePasswordProtected = 0x13EF;
// kNetworkDialUp is the instance kind of one phone-book entry. The five ids after it are its text
// values, stored only when non-empty.
constexpr int32_t kNetworkDialUp = 0x17A6;
constexpr int32_t kNetworkDialUpName = 0x17A7;
constexpr int32_t kNetworkDialUpPhoneNumber = 0x17A8;
constexpr int32_t kNetworkDialUpUserName = 0x17A9;
constexpr int32_t kNetworkDialUpDeviceName = 0x17AA;
constexpr int32_t kNetworkDialUpDeviceType = 0x17AB;

// Address types of kNICIPAddressType.
enum EAddressType : int32_t { kAddrIPv4 = 1, kAddrIPv6Unicast = 2, kAddrIPv6Multicast = 3, kAddrIPv6Anycast = 4 };
// Interface type numbers as adapters report them. EffectiveIfType turns 6 into 71 for an adapter
// found to be wireless.
constexpr uint32_t kIfTypeEthernet = 6;
constexpr uint32_t kIfTypeWireless = 71;
}  // namespace netid
