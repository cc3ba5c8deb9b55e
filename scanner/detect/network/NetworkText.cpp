/*
 * Formats and checks the small pieces of text that the network detection passes around. It turns
 * bytes into hex, splits lists, filters and de-duplicates addresses before they go into the store,
 * maps transport titles and node types to fixed classes, escapes WQL literals and converts link
 * speeds.
 */
#include "detect/network/NetworkText.h"

#include <cctype>
#include <cstdio>

#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/PathHelpers.h"
#include "core/TextHelpers.h"

// Each byte becomes exactly two upper-case digits because of "%2.2X", and hex[3] holds those two
// digits plus the terminator. For example, {0x0A, 0xFF} with ":" gives "0A:FF", and a count of 0
// gives "".
std::string FormatHexBytes(const uint8_t* bytes, size_t count, const std::string& separator) {
    std::string text;
    char hex[3];
    for (size_t i = 0; i < count; ++i) {
        if (i) text += separator;
        std::snprintf(hex, sizeof hex, "%2.2X", bytes[i]);
        text += hex;
    }
    return text;
}

// A null list or a null first entry returns false. Empty words are skipped, so they never match
// everything. The loop stops at the first word found anywhere in text.
bool TextHasAnyWord(const std::string& text, const char* const* words) {
    for (; words && *words; ++words)
        if (**words && FindNoCase(text, *words) != std::string::npos) return true;
    return false;
}

// Empty pieces are dropped. For example, "a,,b," gives {"a","b"}: the run at 2..2 and the tail at
// 5 have end == start. An empty text gives an empty vector. The loop runs while start <= size, so
// that a final piece without a trailing separator is still taken.
std::vector<std::string> SplitText(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        if (end > start) pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

// For example, status bytes 01 02 03 04 05 00 count as reversed and give "000504030201". Bytes 00
// 11 22 33 44 55 are kept in order.
std::string NetBiosAddressText(const uint8_t* status, size_t size) {
    if (!status || size < 6) return {};
    uint8_t bytes[6];
    const bool reversed = status[0] != 0 && status[5] == 0;
    for (int i = 0; i < 6; ++i) bytes[i] = reversed ? status[5 - i] : status[i];
    return FormatHexBytes(bytes, 6, "");
}

bool IsIgnoredNetworkAddress(const std::string& text) {
    if (text.empty()) return true;
    // Drops any text whose characters from position 4 onward equal the fixed digit string, unless
    // its first character is '0'.
    if (text.size() > 4 && text.compare(4, std::string::npos, "20524153") == 0 && text[0] != '0') return true;
    if (text == "000054534544" || text == "444553540000") return true;
    // Drops any text that begins with eleven '0' characters.
    return text.compare(0, 11, "00000000000") == 0;
}

// Duplicates are found by a linear scan over every instance already stored under id, with an
// exact, case-sensitive text compare. The cost grows with the number of addresses already stored.
bool AddNetworkAddress(CHwRoot& store, int32_t id, const std::string& text) {
    if (IsIgnoredNetworkAddress(text)) return false;
    const int32_t count = store.GetInstanceCount(id);
    for (int32_t i = 0; i < count; ++i) {
        const CHwIndex index = CHwIndex::Single(i);
        if (store.GetValueText(id, &index) == text) return false;
    }
    store.AddString(id, nullptr, text);
    return true;
}

// For example, "\DEVICE\NetBT_Tcpip_X" gives "NetBT". A name without '_' is returned whole after
// the prefix is removed. The prefix test ignores case.
std::string TransportKeyName(const std::string& deviceName) {
    static const char kDevice[] = "\\DEVICE\\";
    std::string name = deviceName;
    const size_t prefix = sizeof kDevice - 1;
    if (StartsWithNoCase(name, kDevice)) name.erase(0, prefix);
    return name.substr(0, name.find('_'));
}

// An empty title falls back to the key name, and only an exact, case-sensitive "Nbf" counts as
// NetBIOS. The order of the checks decides mixed titles: a title that holds both "TCP/IP" and
// "NETBIOS" is classed as TCP/IP.
int32_t ClassifyTransportTitle(const std::string& keyName, const std::string& title) {
    if (title.empty()) return keyName == "Nbf" ? kTransportNetBios : kTransportOther;
    static const char* const kTcpIp[] = {"TCP/IP", nullptr};
    static const char* const kIpx[] = {"IPX", "SPX", "NWLINK", nullptr};
    static const char* const kNetBios[] = {"NETBEUI", "NETBIOS", nullptr};
    if (TextHasAnyWord(title, kTcpIp)) return kTransportTcpIp;
    if (TextHasAnyWord(title, kIpx)) return kTransportIPX;
    if (TextHasAnyWord(title, kNetBios)) return kTransportNetBios;
    return kTransportOther;
}

// Only the four single values are named. Any other value, such as 0 or a combination like 3, gives
// "Other".
const char* NodeTypeName(uint32_t nodeType) {
    switch (nodeType) {
    case 1: return "Broadcast";
    case 2: return "Peer-to-Peer";
    case 4: return "Mixed";
    case 8: return "Hybrid";
    default: return "Other";
    }
}

std::string EscapeWqlString(const std::string& text) {
    // A double-byte character's second byte (0x5C in 表) is no backslash.
    const CPathCharacters chars(text);
    std::string escaped;
    for (size_t i = 0; i < text.size(); ++i) {
        // IsAt tests whole characters, so only real quote and backslash characters get a backslash
        // in front. For example, O'Neil becomes O\'Neil.
        if (chars.IsAt(i, '\'') || chars.IsAt(i, '\\')) escaped += '\\';
        escaped += text[i];
    }
    return escaped;
}

// At most 19 digits keeps value * 10 inside uint64_t. One Mbps is 10000 units of 100 bit/s, so
// "10000000" gives 1000. Values under 10000 give 0, and quotients above 32 bits are clamped to
// 0xFFFFFFFF.
uint32_t LinkSpeedMbps(const std::string& raw) {
    if (raw.empty() || raw.size() > 19) return 0;
    uint64_t value = 0;
    for (char c : raw) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    value /= 10000;
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}
