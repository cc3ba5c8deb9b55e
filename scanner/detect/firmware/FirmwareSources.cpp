/*
 * Keeps three swappable getters for the SMBIOS table and the OEM asset strings; by default they
 * scan the BIOS image and return zeroed strings. Each Set... function first stores a private copy
 * of the bytes and only then points the getter at it, so a failed set leaves the previous source
 * in place. Raw WMI and firmware-table blocks become a built entry record plus table before they
 * are stored. ResetFirmwareSources restores the defaults and frees the copies.
 */
#include "detect/firmware/FirmwareSources.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "core/LittleEndian.h"
#include "detect/firmware/BiosImage.h"

// Pins the struct to the 72-byte layout with the data-block offset at 48, so copying an answer's
// head with memcpy puts each field in place.
static_assert(sizeof(SWnodeAllData) == 72 && offsetof(SWnodeAllData, dataBlockOffset) == 48);

namespace {

void ReleaseNothing(const uint8_t*) {}

struct SSmbiosCopy {
    std::vector<uint8_t> bytes;  // entry record, then the table
};

SSmbiosCopy g_DriverCopy;
SSmbiosCopy g_HelperCopy;
char g_OemStrings[kOemAssetStringsSize] = {};

bool SumsToZero(const uint8_t* p, size_t n) {
    uint8_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + p[i]);
    return sum == 0;
}

bool StoreCopy(SSmbiosCopy& copy, const uint8_t* entryAndTable, size_t size) {
    if (!entryAndTable || size < kSmbiosEntrySize) return false;
    std::vector<uint8_t> bytes;
    try {
        bytes.assign(entryAndTable, entryAndTable + size);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // The decoder walks the entry's table length: never more than was given.
    uint8_t* length = bytes.data() + kSmbiosDmiOffset + 6;
    // For example, 132 bytes given leave 100 table bytes, so an entry announcing 200 is rewritten
    // to 100. The 0xFFFF cap keeps the value inside the u16 field.
    const size_t given = std::min<size_t>(size - kSmbiosEntrySize, 0xFFFF);
    if (LoadLe16(length) > given) StoreLe16(length, static_cast<uint16_t>(given));
    // The swap happens only after the copy has succeeded, so on failure the old copy is untouched.
    copy.bytes.swap(bytes);
    return true;
}

const uint8_t* ServeCopy(const SSmbiosCopy& copy, uint8_t* entry) {
    if (!entry) return nullptr;
    if (copy.bytes.size() < kSmbiosEntrySize) {
        memset(entry, 0, kSmbiosEntrySize);
        return nullptr;
    }
    memcpy(entry, copy.bytes.data(), kSmbiosEntrySize);
    return copy.bytes.data() + kSmbiosEntrySize;
}

void CopyText(char* field, const std::string& text) {
    memset(field, 0, kOemAssetTextSize);
    memcpy(field, text.data(), std::min(text.size(), kOemAssetTextSize - 1));
}

}  // namespace

GetSmbiosTableFn g_pfnGetSmbiosTable = FindSmbiosInBiosImage;
ReleaseSmbiosTableFn g_pfnReleaseSmbiosTable = ReleaseNothing;
GetOemAssetStringsFn g_pfnGetOemAssetStrings = ClearOemAssetStrings;

const uint8_t* FindSmbiosInBiosImage(uint8_t* entry) {
    if (!entry) return nullptr;
    memset(entry, 0, kSmbiosEntrySize);
    // Steps through the F000 segment on 16-byte boundaries and takes the first "_DMI_" head whose
    // 15 bytes sum to zero. If the paragraph just before it holds an "_SM_" head, that head fills
    // the first half of the entry.
    for (uint32_t offset = 0; offset <= 65504; offset += 16) {
        const uint8_t* dmi = GetBiosImagePointer(0xF000, offset, 16);
        if (!dmi || memcmp(dmi, "_DMI_", 5) != 0 || !SumsToZero(dmi, 15)) continue;
        memcpy(entry + kSmbiosDmiOffset, dmi, 16);
        const uint8_t* sm = offset >= 16 ? GetBiosImagePointer(0xF000, offset - 16, 16) : nullptr;
        if (sm && memcmp(sm, "_SM_", 4) == 0) memcpy(entry, sm, 16);
        const uint32_t address = LoadLe32(dmi + 8);
        const uint32_t length = LoadLe16(dmi + 6);
        // If the table lies outside C0000h-FFFFFh it is not in the image, and the scan stops here
        // without looking for another head. Otherwise the address becomes segment:offset: F1234h
        // is image offset 31234h, which gives segment C000h+3123h = F123h and offset 4.
        if (address < kBiosImageBase || address >= kBiosImageBase + kBiosImageSize) return nullptr;
        const uint32_t offsetInImage = address - kBiosImageBase;
        return GetBiosImagePointer(0xC000 + (offsetInImage >> 4), offsetInImage & 15, length);
    }
    return nullptr;
}

void ClearOemAssetStrings(char* record) {
    if (record) memset(record, 0, kOemAssetStringsSize);
}

const uint8_t* GetDriverSmbiosTable(uint8_t* entry) { return ServeCopy(g_DriverCopy, entry); }
const uint8_t* GetHelperSmbiosTable(uint8_t* entry) { return ServeCopy(g_HelperCopy, entry); }

void GetDriverOemAssetStrings(char* record) {
    if (record) memcpy(record, g_OemStrings, kOemAssetStringsSize);
}

bool SetDriverSmbiosCopy(const uint8_t* entryAndTable, size_t size) {
    if (!StoreCopy(g_DriverCopy, entryAndTable, size)) return false;
    g_pfnGetSmbiosTable = GetDriverSmbiosTable;
    g_pfnReleaseSmbiosTable = ReleaseNothing;
    return true;
}

bool SetHelperSmbiosCopy(const uint8_t* entryAndTable, size_t size) {
    if (!StoreCopy(g_HelperCopy, entryAndTable, size)) return false;
    g_pfnGetSmbiosTable = GetHelperSmbiosTable;
    g_pfnReleaseSmbiosTable = ReleaseNothing;
    return true;
}

bool SetDriverSmbiosFromRawBlock(const uint8_t* block, size_t size) {
    constexpr size_t kHeader = 8;
    if (!block || size < kHeader) return false;
    const uint32_t tableSize = LoadLe32(block + 4);
    // The header is 8 bytes, with the table size as a u32 at byte 4. A zero size, or a size larger
    // than the bytes after the header, is refused.
    if (tableSize == 0 || tableSize > size - kHeader) return false;
    std::vector<uint8_t> copy;
    try {
        copy.assign(kSmbiosEntrySize + tableSize, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint8_t* e = copy.data();
    memcpy(e, "_SM_", 4);
    e[5] = 0x1F;
    // Block bytes 1 and 2 (major, minor) go into the "_SM_" head, and block byte 3 (the DMI
    // revision) goes into entry byte 30.
    e[6] = block[1];
    e[7] = block[2];
    StoreLe16(e + 8, 0x0400);
    memcpy(e + kSmbiosDmiOffset, "_DMI_", 5);
    StoreLe16(e + kSmbiosDmiOffset + 6, static_cast<uint16_t>(std::min<uint32_t>(tableSize, 0xFFFF)));
    StoreLe16(e + kSmbiosDmiOffset + 12, 0xFFFF);
    e[kSmbiosDmiOffset + 14] = block[3];
    if (tableSize) memcpy(e + kSmbiosEntrySize, block + kHeader, tableSize);
    return SetDriverSmbiosCopy(copy.data(), copy.size());
}

bool FindWmiDataBlock(const uint8_t* answer, size_t size, size_t* offset, size_t* length) {
    if (!answer || size < sizeof(SWnodeAllData)) return false;
    SWnodeAllData node;
    memcpy(&node, answer, sizeof node);
    // The answer's own buffer size can only shorten the block. For example, size 200 with
    // bufferSize 150 and data-block offset 72 gives offset 72 and length 78.
    const size_t used = std::min<size_t>(node.bufferSize, size);
    const size_t start = node.dataBlockOffset;
    // The block must start at or after the 72-byte head and leave at least one byte before the
    // end.
    if (start < sizeof(SWnodeAllData) || start >= used) return false;
    *offset = start;
    *length = used - start;
    return true;
}

bool SetDriverSmbiosFromWmiAnswer(const uint8_t* answer, size_t size) {
    size_t offset = 0, length = 0;
    return FindWmiDataBlock(answer, size, &offset, &length) && SetDriverSmbiosFromRawBlock(answer + offset, length);
}

void SetDriverOemAssetStrings(const std::string& first, const std::string& second) {
    CopyText(g_OemStrings, first);
    CopyText(g_OemStrings + kOemAssetTextSize, second);
    g_pfnGetOemAssetStrings = GetDriverOemAssetStrings;
}

bool HasDriverSmbiosCopy() { return g_DriverCopy.bytes.size() >= kSmbiosEntrySize; }

void ResetFirmwareSources() {
    g_pfnGetSmbiosTable = FindSmbiosInBiosImage;
    g_pfnReleaseSmbiosTable = ReleaseNothing;
    g_pfnGetOemAssetStrings = ClearOemAssetStrings;
    // Swapping with an empty vector releases the memory, which clear() alone would keep.
    std::vector<uint8_t>().swap(g_DriverCopy.bytes);
    std::vector<uint8_t>().swap(g_HelperCopy.bytes);
    memset(g_OemStrings, 0, sizeof g_OemStrings);
}
