/*
 * Runs the BIOS detection steps in a fixed order and records the results in the CHwRoot store
 * under the hwBiosData definition ids. The order matters because the registry values are stored
 * first: DetectRomDate reuses a stored ROM date instead of the image field, and
 * DetectBiosVendorLine guesses a brand only while no machine description exists. Every image read
 * goes through GetBiosImagePointer, so each step quietly does nothing when no image was captured.
 * SMBIOS data comes from g_pfnGetSmbiosTable, and any table returned is handed back through
 * g_pfnReleaseSmbiosTable once it has been used.
 */
#include "detect/firmware/BiosStep.h"

#include <cstring>

#include "core/HwRoot.h"
#include "core/MessageText.h"
#include "core/OSUtils.h"
#include "core/ScanLogger.h"
#include "detect/firmware/BiosImage.h"
#include "detect/firmware/FirmwareSources.h"
#include "detect/firmware/SmbiosTable.h"

namespace {

// Definition ids of hwBiosData.
constexpr int32_t kIdMachineDescription = 0x1000;
constexpr int32_t kIdBiosSource = 0x1001;
constexpr int32_t kIdRomDate = 0x1002;
constexpr int32_t kIdBiosDate = 0x1003;
constexpr int32_t kIdBiosRevision = 0x1004;
constexpr int32_t kIdBiosExtension = 0x1006;
constexpr int32_t kIdSmbiosVersion = 0x100A;
constexpr int32_t kIdPnpVersion = 0x10C0;
constexpr int32_t kIdAssetTag = 0x1170;
constexpr int32_t kIdAcpiSupported = 0x1449;
constexpr int32_t kIdAcpiVersion = 0x144A;
constexpr int32_t kIdKestonAssetTag = 0x15F6;
constexpr int32_t kIdSmbiosTableAddress = 0x16ED;
constexpr int32_t kIdBiosVersion = 0x172D;

constexpr uint32_t kSegmentF000 = 0xF000;
// Offset 0 plus 65535 bytes is the whole F000h segment, from image offset 0x30000 up to 0x3FFFF.
constexpr uint32_t kSegmentLength = 65535;
constexpr int32_t kVersionMode = 1;  // "%lu" and ".%lu"

// Case-insensitive comparison; it also returns false when the range lies outside the image or
// there is no image.
bool SameTextAt(uint32_t segment, uint32_t offset, const char* text) {
    const size_t n = strlen(text);
    const uint8_t* p = GetBiosImagePointer(segment, offset, static_cast<uint32_t>(n));
    if (!p) return false;
    for (size_t i = 0; i < n; ++i)
        if (toupper(p[i]) != toupper(static_cast<uint8_t>(text[i]))) return false;
    return true;
}

// A fixed-width text field of the image, ending at its first NUL.
std::string FieldText(uint32_t segment, uint32_t offset, uint32_t length) {
    // At most length bytes, cut at the first NUL; an 8-byte field without a NUL returns all 8
    // bytes.
    const uint8_t* p = GetBiosImagePointer(segment, offset, length);
    if (!p) return std::string();
    const void* nul = memchr(p, 0, length);
    return std::string(reinterpret_cast<const char*>(p),
                       nul ? static_cast<const uint8_t*>(nul) - p : static_cast<ptrdiff_t>(length));
}

// 8-bit checksum: true when the bytes add up to 0 modulo 256, the rule applied to the PnP header
// and the ACPI pointer below.
bool SumsToZero(const uint8_t* p, size_t n) {
    uint8_t sum = 0;
    for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + p[i]);
    return sum == 0;
}

// Ids of 16 or more, and null table slots, fall back to a hex form, so 0x11 gives "ID #11" and an
// unreadable id byte (passed as 0xFF) gives "ID #FF".
std::string DellModel(uint8_t id) {
    static const char* const kModels[16] = {"200", "300", nullptr, "220", "310", "325", nullptr, "310A",
                                            "316", "220E", "210", "316SX", "316LT", "320LX", nullptr, "425E"};
    if (id < 16 && kModels[id]) return kModels[id];
    return Format("ID #%02X", id);
}

std::string Upper(std::string text) {
    // The uint8_t cast keeps bytes above 0x7F from reaching toupper as negative values.
    for (char& c : text) c = static_cast<char>(toupper(static_cast<uint8_t>(c)));
    return text;
}

}  // namespace

void CBiosStep::Run(const SBiosRegistryValues& registry, const SBiosStepSwitches& on, ReadIdentifierFn readIdentifier) {
    LogMsg("msg_hwd_GetBIOSDate");
    // Must run first, because a registry date or identifier changes what DetectRomDate and
    // DetectBiosVendorLine do.
    StoreRegistryValues(registry);
    LogMsg("msg_hwd_GetDell");
    DetectMachineBrand();
    LogMsg("msg_hwd_GetROMDate");
    DetectRomDate();
    LogMsg("msg_hwd_GetBIOSInfo");
    DetectBiosVendorLine();
    if (on.pnp) DetectPnpBios();
    if (on.smbios) {
        LogMsg("msg_hwd_SMBIOS");
        DecodeSmbios();
    }
    // readIdentifier may be null; a non-empty result adds one more machine description.
    if (readIdentifier) {
        const std::string identifier = readIdentifier();
        if (!identifier.empty()) AddMachineDescription(identifier);
    }
    if (on.extensions) {
        LogMsg("msg_hwd_BIOSExt");
        DetectBiosExtensions();
    }
    LogMsg("msg_hwd_AssetTag");
    DetectAssetTag(on.smbios, on.kestonAssetTag);
}

void CBiosStep::AddMachineDescription(const std::string& text) { m_Store.AddString(kIdMachineDescription, nullptr, text); }

void CBiosStep::StoreRegistryValues(const SBiosRegistryValues& registry) {
    if (!registry.identifier.empty()) AddMachineDescription(registry.identifier);
    if (!registry.systemBiosVersion.empty()) m_Store.AddString(kIdBiosVersion, nullptr, registry.systemBiosVersion);
    if (!registry.systemBiosDate.empty()) m_Store.AddString(kIdRomDate, nullptr, registry.systemBiosDate);
    if (!registry.videoBiosVersion.empty()) m_Store.AddString(kIdBiosExtension, nullptr, registry.videoBiosVersion);
}

void CBiosStep::DetectMachineBrand() {
    std::string text;
    // The fixed offsets in F000h are checked in this order and the first brand string found wins;
    // the first branch also stores a revision of 0.
    if (SameTextAt(kSegmentF000, 0xE076, "DELL")) {
        const uint8_t* id = GetBiosImagePointer(kSegmentF000, 0xE845, 1);
        text = "Dell " + DellModel(id ? *id : 0xFF);
        m_Store.AddInt(kIdBiosRevision, nullptr, 0);
    } else if (SameTextAt(kSegmentF000, 0x00F8, "QV")) {
        text = "QV";
    } else if (SameTextAt(kSegmentF000, 0xFFEA, "KESTON")) {
        text = "Keston";
    } else if (SameTextAt(kSegmentF000, 0xE010, "TOSHIBA")) {
        // Two 8-byte fields at F000:E000 and F000:E008 are joined with a space.
        text = "Toshiba " + FieldText(kSegmentF000, 0xE000, 8) + " " + FieldText(kSegmentF000, 0xE008, 8);
    }
    if (!text.empty()) AddMachineDescription(text);
}

void CBiosStep::DetectRomDate() {
    std::string date;
    // A registry date takes precedence over the F000:FFF5 field; in either case the text is also
    // parsed into kIdBiosDate, and text that cannot be read is stored as whatever ParseBiosDate
    // returns.
    if (m_Store.HasData(kIdRomDate)) {
        date = m_Store.GetValueText(kIdRomDate, nullptr);
    } else {
        date = FieldText(kSegmentF000, 0xFFF5, 8);
        if (!date.empty()) m_Store.AddString(kIdRomDate, nullptr, date);
    }
    if (!date.empty()) m_Store.AddDate(kIdBiosDate, nullptr, ParseBiosDate(date));
}

void CBiosStep::DetectBiosVendorLine() {
    const uint8_t* segment = GetBiosImagePointer(kSegmentF000, 0, kSegmentLength);
    if (!segment) return;
    std::string line;
    const bool found = ExtractBiosTextLine(segment, kSegmentLength, line);
    if (found) m_Store.AddString(kIdBiosSource, nullptr, line);
    // A brand is guessed only when no step has stored a machine description yet.
    if (m_Store.HasData(kIdMachineDescription)) return;
    // "UNKNOWN" contains no "CLONE", so when no line was found the method always returns here.
    const std::string upper = Upper(found ? line : std::string("Unknown"));
    if (upper.find("CLONE") == std::string::npos) return;
    // The first brand in this list whose uppercase form appears in the line is stored.
    for (const char* brand : {"Keston", "Tandon", "DEC", "Dell", "NEC", "Gateway"}) {
        if (upper.find(Upper(brand)) != std::string::npos) {
            AddMachineDescription(brand);
            return;
        }
    }
}

void CBiosStep::DetectPnpBios() {
    LogMsg("msg_hwd_GetPnP");
    const uint8_t* segment = GetBiosImagePointer(kSegmentF000, 0, kSegmentLength);
    if (!segment) return;
    const uint8_t* const end = segment + kSegmentLength;
    const uint8_t* from = segment;
    while (from < end) {
        const uint8_t* match = FindBiosSignature("$PnP", from, static_cast<size_t>(end - from), true);
        // At least 6 bytes are needed, because the version byte sits at +4 and the header length
        // at +5.
        if (!match || end - match < 6) return;
        const uint8_t length = match[5];
        // A header is accepted when its length byte is 0 or its bytes sum to zero; otherwise the
        // search resumes one byte later. Version 0x10 gives major 1 and minor 0, while major 0
        // stops the search without storing anything.
        if (length == 0 || (length < end - match && SumsToZero(match, length))) {
            const uint32_t major = match[4] >> 4, minor = match[4] & 15u;
            if (major != 0) m_Store.AddString(kIdPnpVersion, nullptr, FormatVersionNumber(major, minor, kVersionMode));
            return;
        }
        from = match + 1;
    }
}

void CBiosStep::DecodeSmbios() {
    uint8_t entry[kSmbiosEntrySize] = {};
    // The source fills entry; a null table means there is nothing to decode and nothing to
    // release.
    const uint8_t* table = g_pfnGetSmbiosTable(entry);
    if (!table) return;
    CSmbiosTable(entry + kSmbiosDmiOffset, table).DecodeInto(m_Store);
    g_pfnReleaseSmbiosTable(table);
}

void CBiosStep::DetectBiosExtensions() {
    // Walks the option ROM area in 2 KB steps (0x80 paragraphs). A ROM starts with bytes 55h AAh,
    // and its third byte is the size in 512-byte blocks.
    for (uint32_t segment = 0xC000; segment <= 0xEF80; segment += 0x80) {
        const uint8_t* p = GetBiosImagePointer(segment, 0, 3);
        if (!p || p[0] != 0x55 || p[1] != 0xAA) continue;
        const uint32_t blocks = p[2];
        const uint32_t size = blocks * 512;
        // ROMs larger than 128 blocks (64 KB), or ones that would run past 0xF0000, are skipped.
        if (blocks > 128 || segment * 16 + size > 0xF0000) continue;
        std::string description;
        const uint8_t* rom = GetBiosImagePointer(segment, 0, size);
        // A size of 0, a range outside the image, or a ROM without a usable line all get the
        // generic text.
        if (size == 0 || !rom || !ExtractBiosTextLine(rom, size - 1, description))
            description = GetMessageText("msg_NoDescription");
        // Two blocks make 1 kB, so 64 blocks print as " 32".
        const std::string kb = Format("%3u", blocks / 2);
        m_Store.AddString(kIdBiosExtension, nullptr,
                          Format("At %4hXh (%skB) : %s", static_cast<unsigned short>(segment), kb.c_str(),
                                 description.c_str()));
        const uint32_t end = segment * 16 + size;
        // Jumps to the first 2 KB boundary at or after the ROM's end, minus one step because the
        // loop adds 0x80 again. Example: segment C000h with 64 blocks ends at 0xC8000, (0xC8000 +
        // 2047) / 16 = 0xC87F, masking gives 0xC800, minus 0x80 gives 0xC780, and the loop then
        // continues at 0xC800.
        const uint32_t next = (((end + 2047) / 16) & ~0x7Fu) - 0x80;
        if (next > segment) segment = next;
    }
    // ACPI is detected only as part of the extension scan, so it depends on on.extensions.
    DetectAcpi();
}

void CBiosStep::DetectAcpi() {
    if (!HasBiosImage()) return;
    for (uint32_t segment : {0xE000u, 0xF000u}) {
        // The pointer is looked for on 16-byte boundaries; byte 15 is stored as the ACPI version.
        for (uint32_t offset = 0; offset <= 65520; offset += 16) {
            // The whole 20-byte pointer must lie inside the image.
            const uint8_t* p = GetBiosImagePointer(segment, offset, 20);
            if (!p || memcmp(p, "RSD PTR ", 8) != 0 || !SumsToZero(p, 20)) continue;
            m_Store.AddEnum(kIdAcpiSupported, nullptr, 1);
            m_Store.AddEnum(kIdAcpiVersion, nullptr, p[15]);
            return;
        }
    }
    // Reached only when an image exists but holds no valid pointer.
    m_Store.AddEnum(kIdAcpiSupported, nullptr, 0);
}

void CBiosStep::DetectAssetTag(bool smbiosAllowed, bool kestonAllowed) {
    std::string tag;
    if (smbiosAllowed) {
        uint8_t entry[kSmbiosEntrySize] = {};
        const uint8_t* table = g_pfnGetSmbiosTable(entry);
        const uint8_t* dmi = entry + kSmbiosDmiOffset;
        // The version is taken from bytes 6 and 7 when the entry begins with '_', otherwise from
        // the nibbles of dmi[14]; it is stored even without a table when dmi[14] is nonzero.
        if (table || dmi[14] != 0) {
            const uint32_t major = entry[0] == '_' ? entry[6] : dmi[14] >> 4u;
            const uint32_t minor = entry[0] == '_' ? entry[7] : dmi[14] & 15u;
            m_Store.AddString(kIdSmbiosVersion, nullptr, FormatVersionNumber(major, minor, kVersionMode));
            // Little-endian 32-bit table address from dmi bytes 8 through 11.
            const uint32_t address = static_cast<uint32_t>(dmi[8]) | (static_cast<uint32_t>(dmi[9]) << 8) |
                                     (static_cast<uint32_t>(dmi[10]) << 16) | (static_cast<uint32_t>(dmi[11]) << 24);
            // Sources without a physical table (WMI, firmware table) give 0.
            if (address != 0) m_Store.AddInt(kIdSmbiosTableAddress, nullptr, address);
        }
        if (table) {
            tag = GetSmbiosAssetTag(table, dmi);
            g_pfnReleaseSmbiosTable(table);
        }
    }
    // Fallback to the vendor record: its first text field is also stored under its own id, while
    // the second field becomes only the general asset tag.
    if (tag.empty() && kestonAllowed) {
        char record[kOemAssetStringsSize] = {};
        g_pfnGetOemAssetStrings(record);
        const std::string first(record, strnlen(record, kOemAssetTextSize));
        if (!first.empty()) {
            tag = first;
            m_Store.AddString(kIdKestonAssetTag, nullptr, first);
        } else {
            tag.assign(record + kOemAssetTextSize, strnlen(record + kOemAssetTextSize, kOemAssetTextSize));
        }
    }
    if (!tag.empty()) m_Store.AddString(kIdAssetTag, nullptr, tag);
}
