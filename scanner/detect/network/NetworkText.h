// Small text rules of the network step: hex addresses, the address filter,
// word and list splitting, transport classes, node types.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class CHwRoot;

// Two upper-case hex digits per byte, separator before every byte but the first.
std::string FormatHexBytes(const uint8_t* bytes, size_t count, const std::string& separator);
// True when text holds one of the words of the null-terminated list, in any
// case, by characters.
bool TextHasAnyWord(const std::string& text, const char* const* words);
// The non-empty pieces of text between separators.
std::vector<std::string> SplitText(const std::string& text, char separator);
// The adapter address of a NetBIOS adapter-status record (its first six
// bytes), reversed when the first byte is set and the sixth is not; empty
// when the record is shorter than six bytes.
std::string NetBiosAddressText(const uint8_t* status, size_t size);
// True when the address filter drops text.
bool IsIgnoredNetworkAddress(const std::string& text);
// Adds text under id (hwNetBiosAddress, hwIPXAddress) unless the filter
// drops it or the store holds it already; true when added.
bool AddNetworkAddress(CHwRoot& store, int32_t id, const std::string& text);

enum ETransportClass : int32_t { kTransportIPX = 0, kTransportNetBios = 1, kTransportOther = 3, kTransportTcpIp = 4 };
// The registry key name of a transport device name: without a leading
// "\DEVICE\" and cut before the first '_'.
std::string TransportKeyName(const std::string& deviceName);
// The class of a transport by its key name and the product title stored for it.
int32_t ClassifyTransportTitle(const std::string& keyName, const std::string& title);

const char* NodeTypeName(uint32_t nodeType);
// The WQL string literal body of text: quotes and backslashes escaped.
std::string EscapeWqlString(const std::string& text);
// Mbps of the NDIS raw link speed (units of 100 bit/s); 0 unless a decimal number.
uint32_t LinkSpeedMbps(const std::string& raw);
