// Dial-up phone-book entries: the buffer rules of the entry calls, the
// bounded reading of entry-name records and how an entry is stored.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CHwRoot;

struct SDialUpEntry {
    std::string name, phoneNumber, userName, deviceName, deviceType;
};

// Bytes to allocate for an entry-properties record: what the size query
// answered, but never less than the structure itself.
size_t EntryPropertiesBufferSize(uint32_t answered, size_t structSize);

// Answers of one enumeration call: the result code, and on "buffer too
// small" the bytes it asks for.
using EnumEntriesFn = std::function<uint32_t(std::vector<uint8_t>& buffer, uint32_t& bytes, uint32_t& count)>;
constexpr uint32_t kRasBufferTooSmall = 603;
constexpr int32_t kRasEnumTries = 5;
// Calls enumerate with a buffer of first bytes, growing it to what a
// "buffer too small" answer asks, at most kRasEnumTries times. 0 with the
// buffer and count of the successful call, else the last error.
uint32_t EnumerateEntries(const EnumEntriesFn& enumerate, size_t first, std::vector<uint8_t>& buffer, uint32_t& count);

// The names of count records of recordSize bytes each, whose name field of
// nameSize bytes lies at nameOffset; records past the buffer's end are not
// read, a name without its NUL ends at its field's end.
std::vector<std::string> ReadEntryNames(const uint8_t* buffer, size_t size, size_t recordSize, uint32_t count,
                                        size_t nameOffset, size_t nameSize);
// The text of a fixed-size character field: up to its first NUL.
std::string FixedFieldText(const char* field, size_t size);

// "+country(area)local" when the entry uses country and area codes.
std::string DialUpPhoneNumber(bool useCountryAndArea, uint32_t countryCode, const std::string& areaCode,
                              const std::string& localNumber);
void StoreDialUpEntry(CHwRoot& store, const SDialUpEntry& entry);
