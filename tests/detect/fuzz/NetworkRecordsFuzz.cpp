// libFuzzer harness: bytes the network step reads from the system (NetBIOS
// adapter status, dial-up entry-name records, address and prefix tables,
// transport names) through their decoders.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "detect/network/AddressMatch.h"
#include "detect/network/DialUp.h"
#include "detect/network/NetworkText.h"

namespace {

// The first bytes steer the layout; the rest is the record data.
uint8_t Take(const uint8_t*& data, size_t& size) {
    // Returns 0 once the input runs out, so even short inputs give every layout value; each byte
    // taken moves data on and shrinks size.
    if (size == 0) return 0;
    const uint8_t b = *data++;
    --size;
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Record size, name offset and name size stay within 0 to 63, while count and prefix length
    // take any byte value 0 to 255, so the prefix length can exceed the 128 bits of an address.
    const size_t recordSize = Take(data, size) % 64;
    const size_t nameOffset = Take(data, size) % 64;
    const size_t nameSize = Take(data, size) % 64;
    const uint32_t count = Take(data, size);
    const uint32_t prefixLength = Take(data, size);

    NetBiosAddressText(data, size);
    ReadEntryNames(data, size, recordSize, count, nameOffset, nameSize);

    const std::string text(reinterpret_cast<const char*>(data), size);
    IsIgnoredNetworkAddress(text);
    ClassifyTransportTitle(TransportKeyName(text), text);
    SplitText(text, ',');
    LinkSpeedMbps(text);
    EscapeWqlString(text);

    // Thirty-two bytes are needed: 16 for the address, then 16 for the prefix.
    if (size >= 32) {
        uint8_t address[16], prefix[16];
        std::memcpy(address, data, 16);
        std::memcpy(prefix, data + 16, 16);
        PrefixContains(prefix, prefixLength, address);
        SIpPrefix p;
        p.family = 6;
        std::memcpy(p.bytes, prefix, 16);
        p.length = prefixLength;
        p.text = "p";
        IPv6SubnetText(address, "a", {p});
        // Each row takes 12 bytes from the start of the data, the same bytes as the address and
        // prefix: address, mask and ifIndex, 4 each. A 40-byte input gives three rows from bytes 0
        // to 35.
        std::vector<SIpAddrRow> rows(size / 12);
        for (size_t i = 0; i < rows.size(); ++i) {
            std::memcpy(rows[i].address, data + i * 12, 4);
            std::memcpy(rows[i].mask, data + i * 12 + 4, 4);
            std::memcpy(&rows[i].ifIndex, data + i * 12 + 8, 4);
        }
        // The first four address bytes serve as the IPv4 address to look up.
        const uint8_t v4[4] = {address[0], address[1], address[2], address[3]};
        // DottedText runs only on a row that FindAddressRow returned.
        if (const SIpAddrRow* row = FindAddressRow(rows, v4, prefixLength)) DottedText(row->mask);
    }
    return 0;
}
