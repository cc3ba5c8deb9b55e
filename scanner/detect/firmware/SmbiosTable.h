// SMBIOS structure table decoder: walks the raw table (bounded by its
// length in every step) and stores the mapped fields of every structure in
// the group hwSMBIOS of the data store.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CHwIndex;
class CHwRoot;

// One row of the field map: where a value lies in a structure and how to read it.
struct SSmbiosField {
    uint8_t m_NewInstance = 0;
    uint64_t m_Sentinel = 0;
    uint8_t m_HasSentinel = 0;
    int32_t m_Multiplier = 0;
    int32_t m_Addend = 0;
    int32_t m_Divisor = 0;
    uint8_t m_Offset = 0;
    uint8_t m_FirstBit = 0;  // code 5: first bit; code 4: the string number
    uint8_t m_LastBit = 0;
    uint32_t m_Type = 0;
    uint32_t m_AttributeId = 0;
    uint32_t m_Code = 0;
};

// How a field is read (see SmbiosFieldMap.cpp for the rows).
enum ESmbiosCode : uint32_t {
    kSmbiosByte = 0, kSmbiosWord = 1, kSmbiosDword = 2, kSmbiosString = 3, kSmbiosFixedString = 4,
    kSmbiosBits = 5, kSmbiosUuid = 6, kSmbiosVoltage = 7, kSmbiosPowerOfTwo = 8, kSmbiosMemorySize = 9,
    kSmbiosCapacity = 10, kSmbiosCacheSize = 11, kSmbiosDate = 12, kSmbiosQword = 13, kSmbiosRelease = 14,
    kSmbiosFunction = 15, kSmbiosDevice = 16,
    // The word at the offset, read only when the family byte (offset 6) says
    // "see family 2" (FEh); so every processor stores one family.
    kSmbiosFamily2 = 17,
};

const std::vector<SSmbiosField>& SmbiosFieldMap();

struct SSmbiosStructure {
    const uint8_t* m_Data = nullptr;
    uint8_t m_Type = 0;
    uint8_t m_Length = 0;       // formatted area
    size_t m_StringsEnd = 0;    // bytes from m_Data to the end of the string set
};

class CSmbiosTable {
public:
    // dmiPart: the 16-byte "_DMI_" part of the entry record; table: its
    // table-length bytes. Either null gives an empty table.
    CSmbiosTable(const uint8_t* dmiPart, const uint8_t* table);

    const std::vector<SSmbiosStructure>& GetStructures() const { return m_Structures; }
    // Called after each stored value (developer tools print with it).
    using StoreObserver = std::function<void(uint32_t attributeId, const CHwIndex* index)>;
    void DecodeInto(CHwRoot& store, const StoreObserver& observer = nullptr) const;
    static std::string GetString(const SSmbiosStructure& structure, uint8_t number);

private:
    void DecodeStructure(CHwRoot& store, const SSmbiosStructure& s, const StoreObserver& observer) const;

    uint8_t m_Dmi[16] = {};
    std::vector<SSmbiosStructure> m_Structures;
};

// Visits structures in table order until the visitor returns true.
using SmbiosVisitor = bool (*)(const SSmbiosStructure& structure, void* context);
void WalkSmbiosStructures(const uint8_t* table, const uint8_t* dmiPart, SmbiosVisitor visitor, void* context);
// Chassis asset tag, else chassis serial number, else system serial number,
// placeholders dropped; empty for a null table.
std::string GetSmbiosAssetTag(const uint8_t* table, const uint8_t* dmiPart);
std::string FilterAssetTagPlaceholder(const std::string& text);
