// Where the BIOS step gets the SMBIOS table and the Keston BIOS asset
// strings: three replaceable functions with their defaults, and the
// process-wide copies that the driver pass, the WMI/firmware-table read and
// the 16-bit helper fill. A source only copies bytes in through the Set...
// functions; they install the matching getter.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// SMBIOS entry record: bytes 0-15 the "_SM_" entry point head (or zero),
// 16-31 the "_DMI_" part (table length u16 at 22, address u32 at 24,
// structure count u16 at 28, BCD revision at 30).
constexpr size_t kSmbiosEntrySize = 32;
constexpr size_t kSmbiosDmiOffset = 16;
// OEM asset strings record: two NUL-terminated texts of 21 bytes.
constexpr size_t kOemAssetTextSize = 21;
constexpr size_t kOemAssetStringsSize = 2 * kOemAssetTextSize;

// Fills entry and returns the structure table (entry's table length bytes
// long), or null when there is none.
using GetSmbiosTableFn = const uint8_t* (*)(uint8_t* entry);
using ReleaseSmbiosTableFn = void (*)(const uint8_t* table);
using GetOemAssetStringsFn = void (*)(char* record);

extern GetSmbiosTableFn g_pfnGetSmbiosTable;
extern ReleaseSmbiosTableFn g_pfnReleaseSmbiosTable;
extern GetOemAssetStringsFn g_pfnGetOemAssetStrings;

// Defaults.
const uint8_t* FindSmbiosInBiosImage(uint8_t* entry);
void ClearOemAssetStrings(char* record);
// Sources over the copies below; zero record and null when there is none.
const uint8_t* GetDriverSmbiosTable(uint8_t* entry);
const uint8_t* GetHelperSmbiosTable(uint8_t* entry);
void GetDriverOemAssetStrings(char* record);

// ---- hand-over for the driver pass and the 16-bit helper ----
// entryAndTable: the 32-byte entry record followed by the table, size bytes
// in all. The copy's table length is cut to the bytes actually given. False
// (nothing changed) when size is below 32 or the copy cannot be made.
bool SetDriverSmbiosCopy(const uint8_t* entryAndTable, size_t size);
bool SetHelperSmbiosCopy(const uint8_t* entryAndTable, size_t size);
// The raw SMBIOS block of WMI and of the firmware table 'RSMB' (u8 calling
// method, major, minor, DMI revision, u32 table size, the table): checked
// against size, turned into an entry record and kept as the driver copy.
// False for a block that does not hold its table, or holds an empty one.
bool SetDriverSmbiosFromRawBlock(const uint8_t* block, size_t size);

// The head of a WMI "all data" answer (WNODE_ALL_DATA) as wmistr.h lays it out.
struct SWnodeAllData {
    uint32_t bufferSize;  // WNODE_HEADER
    uint32_t providerId;
    uint64_t historicalContext;
    uint64_t timeStamp;
    uint8_t guid[16];
    uint32_t clientContext;
    uint32_t flags;
    uint32_t dataBlockOffset;
    uint32_t instanceCount;
    uint32_t offsetInstanceNameOffsets;
    uint32_t fixedInstanceSize;    // or the first instance's data offset,
    uint32_t firstInstanceLength;  // and its length
};
// The data block of an answer of size bytes: from its data-block offset to
// the end of the answer (or of the buffer size it names, when shorter);
// false when that lies outside.
bool FindWmiDataBlock(const uint8_t* answer, size_t size, size_t* offset, size_t* length);
// The raw SMBIOS block inside a WMI answer as the driver copy.
bool SetDriverSmbiosFromWmiAnswer(const uint8_t* answer, size_t size);
// The two Keston texts, each cut to 20 characters.
void SetDriverOemAssetStrings(const std::string& first, const std::string& second);
bool HasDriverSmbiosCopy();

// Back to the defaults, copies dropped (tests, and the end of the process).
void ResetFirmwareSources();
