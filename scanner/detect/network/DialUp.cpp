/*
 * Reads and stores dial-up phone-book entries. EnumerateEntries drives an enumeration callback
 * through buffer growth. ReadEntryNames walks the fixed-size records it fills while staying inside
 * the buffer. DialUpPhoneNumber and StoreDialUpEntry build and store one entry's values.
 */
#include "detect/network/DialUp.h"

#include <cstring>
#include <memory>

#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "detect/network/NetworkIds.h"

size_t EntryPropertiesBufferSize(uint32_t answered, size_t structSize) {
    return answered < structSize ? structSize : answered;
}

// Each attempt starts from a zeroed buffer of the current size. For example, with first 100, a
// too-small answer asking 300 sets the next attempt to 300; if that attempt asks for 300 again,
// the loop stops. Any nonzero result clears buffer and count, so callers never see partial data.
uint32_t EnumerateEntries(const EnumEntriesFn& enumerate, size_t first, std::vector<uint8_t>& buffer, uint32_t& count) {
    size_t size = first;
    uint32_t result = kRasBufferTooSmall;
    for (int32_t attempt = 0; attempt < kRasEnumTries; ++attempt) {
        buffer.assign(size, 0);
        uint32_t bytes = static_cast<uint32_t>(size);
        count = 0;
        result = enumerate(buffer, bytes, count);
        if (result != kRasBufferTooSmall) break;
        // A size that does not grow would only repeat the same answer.
        if (bytes <= size) break;
        size = bytes;
    }
    if (result != 0) {
        buffer.clear();
        count = 0;
    }
    return result;
}

std::string FixedFieldText(const char* field, size_t size) {
    const void* end = std::memchr(field, 0, size);
    return std::string(field, end ? static_cast<const char*>(end) - field : size);
}

std::vector<std::string> ReadEntryNames(const uint8_t* buffer, size_t size, size_t recordSize, uint32_t count,
                                        size_t nameOffset, size_t nameSize) {
    std::vector<std::string> names;
    // Rejects a name field that does not fit inside a record. The check subtracts rather than
    // adding nameOffset and nameSize, so it cannot overflow.
    if (!buffer || recordSize == 0 || nameOffset > recordSize || nameSize > recordSize - nameOffset) return names;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = static_cast<size_t>(i) * recordSize;
        // Stops at the first record that would run past size, so a count larger than the buffer
        // holds yields fewer names.
        if (at > size || size - at < recordSize) break;
        names.push_back(FixedFieldText(reinterpret_cast<const char*>(buffer + at + nameOffset), nameSize));
    }
    return names;
}

std::string DialUpPhoneNumber(bool useCountryAndArea, uint32_t countryCode, const std::string& areaCode,
                              const std::string& localNumber) {
    std::string number;
    if (useCountryAndArea) {
        // A country code of 0 and an empty area code are each left out. Country 44, area "20" and
        // local "123" give "+44(20)123"; without the flag, only the local number remains.
        if (countryCode != 0) number += "+" + std::to_string(countryCode);
        if (!areaCode.empty()) number += "(" + areaCode + ")";
    }
    return number + localNumber;
}

void StoreDialUpEntry(CHwRoot& store, const SDialUpEntry& entry) {
    std::unique_ptr<CHwIndex> item = store.NewInstance(netid::kNetworkDialUp, nullptr);
    if (!item) return;
    const struct {
        int32_t id;
        const std::string& text;
    } values[] = {
        {netid::kNetworkDialUpName, entry.name},
        {netid::kNetworkDialUpPhoneNumber, entry.phoneNumber},
        {netid::kNetworkDialUpUserName, entry.userName},
        {netid::kNetworkDialUpDeviceName, entry.deviceName},
        {netid::kNetworkDialUpDeviceType, entry.deviceType},
    };
    // Only non-empty values are stored. The table refers to entry's strings, so it must not
    // outlive entry.
    for (const auto& v : values)
        if (!v.text.empty()) store.AddString(v.id, item.get(), v.text);
}
