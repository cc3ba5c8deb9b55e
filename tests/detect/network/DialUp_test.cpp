/*
 * Tests the pieces of dial-up detection. Sizing the entry-properties buffer. A growing-buffer
 * enumeration loop driven by a scripted callback. Reading fixed-size name fields out of a record
 * buffer without running past it. Building the shown phone number. Storing entries, where only
 * non-empty values are kept.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "detect/network/DialUp.h"
#include "detect/network/NetworkIds.h"
#include "NetworkFixture.h"

namespace {

// The buffer size is the larger of the queried size and the structure size, so a zero or small
// answer still fits the structure.
TEST(DialUp, PropertiesBufferHoldsAtLeastTheStructure) {
    EXPECT_EQ(EntryPropertiesBufferSize(0, 3000), 3000u);  // the query answered 0
    EXPECT_EQ(EntryPropertiesBufferSize(100, 3000), 3000u);
    EXPECT_EQ(EntryPropertiesBufferSize(4200, 3000), 4200u);
}

// The callback always gets a buffer whose size matches the byte count it is told. A "too small"
// answer sets the new count, and the loop grows to it. The loop stops after five calls, or when
// the requested size is no larger than the current one. On any failure the buffer ends empty and
// the count is 0; the count starts at 99 to show it was reset.
TEST(DialUp, EnumerationGrowsItsBuffer) {
    const struct {
        std::vector<uint32_t> asks;  // bytes each "too small" answer asks for; 0 ends with success
        uint32_t result;
        size_t calls;
        size_t finalSize;
    } cases[] = {
        {{0}, 0, 1, 264},
        {{528, 0}, 0, 2, 528},
        {{528, 1056, 0}, 0, 3, 1056},
        {{300, 400, 500, 600, 700, 0}, kRasBufferTooSmall, 5, 0},  // five tries at most
        {{264}, kRasBufferTooSmall, 1, 0},                       // asks for no more: stop
        {{}, 632, 1, 0},                                         // any other error
    };
    for (const auto& c : cases) {
        size_t calls = 0;
        std::vector<uint8_t> buffer;
        uint32_t count = 99;
        const uint32_t result = EnumerateEntries(
            [&](std::vector<uint8_t>& b, uint32_t& bytes, uint32_t& n) -> uint32_t {
                EXPECT_EQ(b.size(), bytes);
                const size_t call = calls++;
                // Calls past the scripted answers return 632, so the empty script fails on its
                // first call with that code.
                if (call >= c.asks.size()) return 632;
                if (c.asks[call] == 0) {
                    n = 1;
                    return 0;
                }
                bytes = c.asks[call];
                return kRasBufferTooSmall;
            },
            264, buffer, count);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(buffer.size(), c.finalSize);
        EXPECT_EQ(count, c.result == 0 ? 1u : 0u);
    }
}

// The arguments after the buffer are its size, the record size, the record count, and the name
// field's offset and length. A name filling its whole field is read as all 8 characters. Only
// whole records inside the size are read: 30 bytes hold two 12-byte records. A field ending past
// its record, a zero record size or a null buffer gives nothing.
TEST(DialUp, EntryNamesStayInsideTheBuffer) {
    // Records of 12 bytes: a 4-byte size, an 8-byte name field.
    std::vector<uint8_t> buffer(36, 0);
    std::memcpy(&buffer[4], "Office", 6);
    std::memcpy(&buffer[16], "12345678", 8);  // fills its field, no NUL
    std::memcpy(&buffer[28], "Home", 4);
    EXPECT_EQ(ReadEntryNames(buffer.data(), 36, 12, 3, 4, 8), (std::vector<std::string>{"Office", "12345678", "Home"}));
    EXPECT_EQ(ReadEntryNames(buffer.data(), 36, 12, 9, 4, 8).size(), 3u);  // count past the buffer
    EXPECT_EQ(ReadEntryNames(buffer.data(), 30, 12, 3, 4, 8).size(), 2u);  // a cut record
    EXPECT_TRUE(ReadEntryNames(buffer.data(), 36, 12, 3, 8, 8).empty());   // field past the record
    EXPECT_TRUE(ReadEntryNames(buffer.data(), 36, 0, 3, 0, 0).empty());
    EXPECT_TRUE(ReadEntryNames(nullptr, 36, 12, 3, 4, 8).empty());
}

// With the flag set, a non-zero country code adds "+code" and a non-empty area code adds "(area)"
// before the number. With the flag clear, only the number remains.
TEST(DialUp, PhoneNumbers) {
    EXPECT_EQ(DialUpPhoneNumber(true, 44, "20", "7946 0000"), "+44(20)7946 0000");
    EXPECT_EQ(DialUpPhoneNumber(true, 0, "20", "7946 0000"), "(20)7946 0000");
    EXPECT_EQ(DialUpPhoneNumber(true, 1, "", "555 0100"), "+1555 0100");
    EXPECT_EQ(DialUpPhoneNumber(false, 44, "20", "7946 0000"), "7946 0000");
    EXPECT_EQ(DialUpPhoneNumber(false, 0, "", ""), "");
}

class DialUpStore : public NetworkStoreTest {};

// Each call adds one entry at the next index. The VPN entry's empty phone number and user name are
// not stored, so each of those has only one instance.
TEST_F(DialUpStore, EntriesWithTheirNonEmptyValues) {
    StoreDialUpEntry(m_Store, {"Office", "+44(20)7946 0000", "jo", "Modem A", "modem"});
    StoreDialUpEntry(m_Store, {"VPN", "", "", "WAN Miniport", "vpn"});
    EXPECT_EQ(Text(netid::kNetworkDialUpName, 0), "Office");
    EXPECT_EQ(Text(netid::kNetworkDialUpUserName, 0), "jo");
    EXPECT_EQ(Text(netid::kNetworkDialUpName, 1), "VPN");
    EXPECT_EQ(Text(netid::kNetworkDialUpDeviceType, 1), "vpn");
    EXPECT_EQ(m_Store.GetInstanceCount(netid::kNetworkDialUpPhoneNumber), 1);
    EXPECT_EQ(m_Store.GetInstanceCount(netid::kNetworkDialUpUserName), 1);
}

}  // namespace
