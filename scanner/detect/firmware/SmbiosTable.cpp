/*
 * Splits a raw SMBIOS table into structures and decodes each one into CHwRoot attributes through
 * the field map. Walk steps through the table using each structure's formatted length and the
 * double NUL that ends its string set, bounded by the table length and structure count read from
 * the DMI bytes. DecodeStructure keeps the map rows of the structure's type that fit its formatted
 * area and runs each through ReadField, ApplyArithmetic and StoreDecoded. A handle row or a
 * NewInstance row opens the instance that later values join. GetSmbiosAssetTag reuses the same
 * parsing to pick an asset tag from the chassis or system structure.
 */
#include "detect/firmware/SmbiosTable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <set>

#include "core/CodePage.h"
#include "core/HwBaseDefinition.h"
#include "core/HwIndex.h"
#include "core/HwRoot.h"
#include "core/LittleEndian.h"
#include "core/Parameters.h"
#include "detect/firmware/BiosImage.h"

namespace {

// The SMBIOS end-of-table structure type; Walk stops right after visiting it.
constexpr uint8_t kEndOfTable = 127;

// Bytes a row reads at its offset; 0 for rows that read no structure byte.
size_t FieldWidth(const SSmbiosField& f) {
    switch (f.m_Code) {
    case kSmbiosFixedString: return 0;
    case kSmbiosWord: case kSmbiosMemorySize: case kSmbiosCacheSize: case kSmbiosRelease: case kSmbiosFamily2:
        return 2;
    case kSmbiosDword: case kSmbiosCapacity: return 4;
    case kSmbiosQword: return 8;
    case kSmbiosUuid: return 16;
    // A bit row reads the bytes up to its last bit: bit 7 needs 1 byte, bit 14 needs 2 and bit 31
    // needs 4.
    case kSmbiosBits: return static_cast<size_t>(f.m_LastBit / 8) + 1;
    default: return 1;
    }
}

// Little-endian bytes of a bit field, at most 4 of them.
uint32_t ReadBitsWord(const uint8_t* p, size_t width) {
    uint32_t v = 0;
    // Byte 0 is the lowest; the i < 4 guard keeps shifts inside 32 bits even if a width were
    // larger.
    for (size_t i = 0; i < width && i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

struct SDecoded {
    enum EKind { kNothing, kInteger, kText, kReal, kDate } kind = kNothing;
    int64_t integer = 0;
    std::string text;
    double real = 0;
    bool arithmetic = false;  // integer subject to the row's arithmetic and sentinel
};

SDecoded Integer(uint64_t v, bool arithmetic = true) {
    SDecoded d;
    d.kind = SDecoded::kInteger;
    d.integer = static_cast<int64_t>(v);
    d.arithmetic = arithmetic;
    return d;
}
SDecoded Text(std::string t) {
    SDecoded d;
    d.kind = SDecoded::kText;
    d.text = std::move(t);
    return d;
}

std::string UuidText(const uint8_t* p) {
    static const uint8_t zero[16] = {};
    if (memcmp(p, zero, 16) == 0) return std::string();
    char buf[33];
    // Each snprintf writes two uppercase digits plus a NUL, so buf needs 33 bytes; the bytes
    // appear in structure order with no separators.
    for (int i = 0; i < 16; ++i) snprintf(buf + 2 * i, 3, "%2.2X", p[i]);
    return std::string(buf, 32);
}

double Voltage(uint8_t b) {
    // With bit 7 set, the low seven bits are tenths of a volt (0x8C gives 1.2). Otherwise the
    // lowest set bit of 0-2 chooses 5, 3.3 or 2.9, and none of them gives 0.
    if (b & 0x80) return (b & 0x7F) / 10.0;
    if (b & 1) return 5.0;
    if (b & 2) return 3.3;
    if (b & 4) return 2.9;
    return 0;
}

SDecoded ReadField(const SSmbiosStructure& s, const SSmbiosField& f) {
    // Precondition from DecodeStructure: every byte the row reads, FieldWidth(f) of them from its
    // offset, lies inside the formatted area.
    const uint8_t* p = s.m_Data + f.m_Offset;
    switch (f.m_Code) {
    case kSmbiosByte: return Integer(p[0]);
    case kSmbiosWord: return Integer(LoadLe16(p));
    case kSmbiosDword: return Integer(LoadLe32(p));
    case kSmbiosString: return Text(CSmbiosTable::GetString(s, p[0]));
    case kSmbiosFixedString: return Text(CSmbiosTable::GetString(s, f.m_FirstBit));
    case kSmbiosBits: {
        if (f.m_LastBit < f.m_FirstBit || f.m_LastBit > 31) return SDecoded();
        // Bits(5, 5, 7) gives bits = 3 and mask = 7, so the byte is shifted right by 5 and masked
        // to three bits.
        const uint32_t bits = f.m_LastBit - f.m_FirstBit + 1u;
        const uint64_t mask = (uint64_t{1} << bits) - 1;
        // Only fields of two or more bits take the row's arithmetic and sentinel; a single bit is
        // stored as it stands.
        return Integer((ReadBitsWord(p, FieldWidth(f)) >> f.m_FirstBit) & mask, f.m_FirstBit != f.m_LastBit);
    }
    case kSmbiosUuid: return Text(UuidText(p));
    case kSmbiosVoltage: {
        SDecoded d;
        d.kind = SDecoded::kReal;
        d.real = Voltage(p[0]);
        return d;
    }
    case kSmbiosPowerOfTwo: {
        // Sizes beyond 32 bits are codes (7Dh-7Fh: not determinable,
        // not enabled, not installed), not sizes.
        const uint32_t n = p[0] & 0x7Fu;
        return Integer(n < 32 ? (uint64_t{1} << n) : 0);
    }
    case kSmbiosMemorySize: {
        // 0xFFFF becomes 0. With bit 15 set, the result is bits 10-14 (0x8400 gives 1); otherwise
        // it is the word itself.
        const uint16_t v = LoadLe16(p);
        if (v == 0xFFFF) return Integer(0);
        return Integer((v & 0x8000) ? ((v >> 10) & 31u) : v);
    }
    case kSmbiosCapacity: {
        // 0x80000000 becomes 0, so a row with Sentinel(0) drops it.
        const uint32_t v = LoadLe32(p);
        return Integer(v == 0x80000000u ? 0 : v);
    }
    case kSmbiosCacheSize: {
        const uint16_t v = LoadLe16(p);
        // With bit 15 set, the low 15 bits are multiplied by 64: 0x8010 gives 16 << 6 = 1024.
        return Integer((v & 0x8000) ? (static_cast<uint32_t>(v & 0x7FFF) << 6) : v);
    }
    case kSmbiosDate: {
        // No string is no date; a string that is no date stores the invalid date.
        const std::string text = CSmbiosTable::GetString(s, p[0]);
        if (text.empty()) return SDecoded();
        SDecoded d;
        d.kind = SDecoded::kDate;
        d.integer = ParseBiosDate(text);
        return d;
    }
    case kSmbiosQword: return Integer(LoadLe64(p));
    case kSmbiosRelease:
        // Both bytes 0xFF yield nothing; otherwise major and minor are joined, so 5 and 17 give
        // "5.17".
        if (p[0] == 0xFF && p[1] == 0xFF) return SDecoded();
        return Text(std::to_string(static_cast<int>(p[0])) + "." + std::to_string(static_cast<int>(p[1])));
    case kSmbiosFunction: return p[0] == 0xFF ? SDecoded() : Integer(p[0] & 7u);
    case kSmbiosDevice: return p[0] == 0xFF ? SDecoded() : Integer(p[0] >> 3);
    case kSmbiosFamily2:
        // The word is read only when byte 6 of the structure exists and is 0xFE, the value that
        // the byte-6 row drops as its sentinel.
        if (s.m_Length <= 6 || s.m_Data[6] != 0xFE) return SDecoded();
        return Integer(LoadLe16(p));
    default: return SDecoded();
    }
}

// The row's arithmetic and sentinel; false when the value means "absent".
bool ApplyArithmetic(const SSmbiosField& f, SDecoded& d) {
    // Text, reals, dates and single bits pass unchanged and are never treated as absent.
    if (d.kind != SDecoded::kInteger || !d.arithmetic) return true;
    // Qwords are computed in 64 bits. The add and multiply wrap as unsigned values; the division
    // is signed and only runs for a positive divisor.
    if (f.m_Code == kSmbiosQword) {
        uint64_t v = static_cast<uint64_t>(d.integer);
        if (f.m_Addend) v += static_cast<uint64_t>(static_cast<int64_t>(f.m_Addend));
        if (f.m_Multiplier) v *= static_cast<uint64_t>(static_cast<int64_t>(f.m_Multiplier));
        int64_t signedValue = static_cast<int64_t>(v);
        // 0x200000000 divided by 1024 gives 8388608; any raw value below 1024 gives 0, which a
        // Sentinel(0) row then drops.
        if (f.m_Divisor > 0) signedValue /= f.m_Divisor;
        if (f.m_HasSentinel && static_cast<uint64_t>(signedValue) == f.m_Sentinel) return false;
        d.integer = signedValue;
        return true;
    }
    // Other integers are reduced to 32 bits. The steps run as add, then multiply, then divide, and
    // the sentinel is checked on the result: a ROM-size byte of 15 becomes (15 + 1) * 64 = 1024.
    uint32_t v = static_cast<uint32_t>(d.integer);
    if (f.m_Addend) v += static_cast<uint32_t>(f.m_Addend);
    if (f.m_Multiplier) v *= static_cast<uint32_t>(f.m_Multiplier);
    if (f.m_Divisor) v /= static_cast<uint32_t>(f.m_Divisor);
    // A sentinel that needs more than 32 bits can never match here.
    if (f.m_HasSentinel && (f.m_Sentinel >> 32) == 0 && v == static_cast<uint32_t>(f.m_Sentinel)) return false;
    d.integer = v;
    return true;
}

bool StoreDecoded(CHwRoot& store, const CHwBaseDefinition& definition, const CHwIndex* index, const SDecoded& d) {
    const int32_t id = definition.GetId();
    // A value is stored only when its decoded kind suits the attribute's data type; on a mismatch
    // the function returns false and the observer is not called.
    switch (definition.VGetDataType()) {
    case CParameters::kString:
        if (d.kind != SDecoded::kText || d.text.empty()) return false;
        store.AddString(id, index, d.text);
        return true;
    // Hex and integer attributes are stored the same way.
    case CParameters::kHex:
    case CParameters::kInt:
        if (d.kind != SDecoded::kInteger) return false;
        store.AddInt(id, index, d.integer);
        return true;
    case CParameters::kFloat:
        if (d.kind != SDecoded::kReal) return false;
        store.AddFloat(id, index, d.real);
        return true;
    case CParameters::kDate:
    case CParameters::kDateTime:
        if (d.kind != SDecoded::kDate) return false;
        store.AddDate(id, index, d.integer);
        return true;
    case CParameters::kEnum:
        if (d.kind != SDecoded::kInteger) return false;
        // Enum values are narrowed to 32 bits.
        store.AddEnum(id, index, static_cast<int32_t>(d.integer));
        return true;
    case CParameters::kBitmap:
        if (d.kind != SDecoded::kInteger) return false;
        store.AddBitmap(id, index, d.integer);
        return true;
    default: return false;
    }
}

// End of the string set that starts at from: past its double NUL (or the
// single pair of an empty set); 0 when the table ends first.
size_t StringSetEnd(const uint8_t* table, size_t length, size_t from) {
    // For "AB\0\0" starting at from, i stops on the first NUL and the result is from + 4; an empty
    // set "\0\0" gives from + 2.
    for (size_t i = from; i + 1 < length; ++i)
        if (table[i] == 0 && table[i + 1] == 0) return i + 2;
    return 0;
}

// Calls visit for each structure in table order; visit returns true to stop.
template <class Visit>
void Walk(const uint8_t* table, const uint8_t* dmiPart, Visit visit) {
    // The 16-bit words at offsets 6 and 12 of dmiPart give the table length and the number of
    // structures to visit.
    if (!table || !dmiPart) return;
    const size_t length = LoadLe16(dmiPart + 6);
    uint32_t count = LoadLe16(dmiPart + 12);
    size_t pos = 0;
    // Stops when the count runs out or when four or fewer bytes remain. pos never passes length,
    // so the subtraction cannot wrap.
    while (count > 0 && length - pos > 4) {
        const uint8_t type = table[pos], formatted = table[pos + 1];
        // A formatted length below 4 or one that runs past the table ends the walk.
        if (formatted < 4 || pos + formatted > length) return;
        size_t next;
        // Type 5 gets no string-set search; it advances past its formatted area, plus two more
        // bytes only when both of them are NUL.
        if (type == 5) {
            const bool pair = pos + formatted + 2 <= length && table[pos + formatted] == 0 &&
                              table[pos + formatted + 1] == 0;
            next = pos + formatted + (pair ? 2 : 0);
        } else {
            next = StringSetEnd(table, length, pos + formatted);
        }
        SSmbiosStructure s;
        s.m_Data = table + pos;
        s.m_Type = type;
        s.m_Length = formatted;
        // Without a string-set end, the strings are bounded by the table end; the walk then stops
        // after this visit.
        s.m_StringsEnd = (next ? next : length) - pos;
        // Structures keep pointers into table, so the table must outlive any structure handed out.
        if (visit(s) || type == kEndOfTable || next == 0) return;
        pos = next;
        --count;
    }
}

// Instances are counted on the attribute's repeating group, so that every
// value of one structure shares one instance and repeated items never take
// an instance of the next structure.
int32_t InstanceOwner(const CHwBaseDefinition& attribute) {
    // The nearest repeating ancestor owns the instance count; an attribute with none counts on
    // itself.
    for (const CHwBaseDefinition* p = attribute.GetParent(); p; p = p->GetParent())
        if (p->VIsRepeating()) return p->GetId();
    return attribute.GetId();
}

const SSmbiosStructure* FindFirst(const std::vector<SSmbiosStructure>& all, uint8_t type) {
    for (const SSmbiosStructure& s : all)
        if (s.m_Type == type) return &s;
    return nullptr;
}

std::string StringAt(const SSmbiosStructure* s, uint8_t offset) {
    // A missing structure or an offset outside its formatted area gives empty text.
    if (!s || offset >= s->m_Length) return std::string();
    return CSmbiosTable::GetString(*s, s->m_Data[offset]);
}

}  // namespace

CSmbiosTable::CSmbiosTable(const uint8_t* dmiPart, const uint8_t* table) {
    // With either pointer null, the table stays empty.
    if (!dmiPart || !table) return;
    // Copies sizeof m_Dmi bytes, so dmiPart must hold at least that many. The structures still
    // point into table, which must outlive this object.
    memcpy(m_Dmi, dmiPart, sizeof m_Dmi);
    Walk(table, m_Dmi, [this](const SSmbiosStructure& s) {
        m_Structures.push_back(s);
        return false;
    });
}

std::string CSmbiosTable::GetString(const SSmbiosStructure& s, uint8_t number) {
    // String number 0 means no string. A structure whose string set starts at or beyond its own
    // end has no strings.
    if (number == 0 || !s.m_Data || s.m_StringsEnd <= s.m_Length) return std::string();
    const char* p = reinterpret_cast<const char*>(s.m_Data) + s.m_Length;
    const char* const end = reinterpret_cast<const char*>(s.m_Data) + s.m_StringsEnd;
    for (uint8_t n = 1;; ++n) {
        const char* nul = static_cast<const char*>(memchr(p, 0, static_cast<size_t>(end - p)));
        // An empty string marks the end of the set, so asking for string 3 of "A\0B\0\0" finds the
        // empty entry at n = 3 and returns empty text.
        if (!nul || nul == p) return std::string();  // set ended (or unterminated) first
        if (n == number) {
            std::string text(p, nul);
            // Leading spaces are removed, and a string made only of spaces becomes empty because
            // erase gets npos.
            text.erase(0, text.find_first_not_of(' '));
            for (char& c : text)
                if (static_cast<uint8_t>(c) < 0x20) c = '?';
            // Bytes below 0x20 were already replaced with '?', so only printable bytes reach the
            // code-page conversion.
            return text.empty() ? text : Cp1252ToAnsi(text);
        }
        p = nul + 1;
    }
}

void CSmbiosTable::DecodeInto(CHwRoot& store, const StoreObserver& observer) const {
    // Structures are decoded in table order, and each structure opens its own instances.
    for (const SSmbiosStructure& s : m_Structures) DecodeStructure(store, s, observer);
}

void CSmbiosTable::DecodeStructure(CHwRoot& store, const SSmbiosStructure& s, const StoreObserver& observer) const {
    // Stays null until the first instance is opened. Each newly opened instance replaces the
    // previous one, so later rows go into the newest instance.
    std::unique_ptr<CHwIndex> index;
    for (const SSmbiosField& f : SmbiosFieldMap()) {
        if (f.m_Type != s.m_Type) continue;
        // Every byte of the field inside the formatted area.
        if (static_cast<size_t>(f.m_Offset) + FieldWidth(f) > s.m_Length || f.m_Offset >= s.m_Length) continue;
        // Type 13 string rows are read only up to the count in byte 4; a structure without byte 4
        // reads none.
        if (f.m_Code == kSmbiosFixedString && s.m_Type == 13 && (s.m_Length <= 4 || f.m_FirstBit > s.m_Data[4]))
            continue;
        SDecoded d = ReadField(s, f);
        // Empty values are skipped before any instance opens, so a missing repeated item creates
        // no empty instance.
        if (d.kind == SDecoded::kNothing || (d.kind == SDecoded::kText && d.text.empty())) continue;
        const CHwBaseDefinition* definition = store.Definitions().FindDefinition(static_cast<int32_t>(f.m_AttributeId));
        if (!definition) continue;
        // The instance opens before the sentinel check, so a NewInstance row whose value is
        // dropped still starts a new instance.
        if (f.m_Offset == 2 || f.m_NewInstance) index = store.NewInstance(InstanceOwner(*definition), nullptr);
        if (!ApplyArithmetic(f, d)) continue;
        // The observer hears only about values that were actually stored, together with their
        // instance.
        if (StoreDecoded(store, *definition, index.get(), d) && observer) observer(f.m_AttributeId, index.get());
    }
}

void WalkSmbiosStructures(const uint8_t* table, const uint8_t* dmiPart, SmbiosVisitor visitor, void* context) {
    if (!visitor) return;
    // Turns the C-style visitor and its context into a Walk callback; a true return stops the
    // walk.
    Walk(table, dmiPart, [visitor, context](const SSmbiosStructure& s) { return visitor(s, context); });
}

std::string GetSmbiosAssetTag(const uint8_t* table, const uint8_t* dmiPart) {
    const CSmbiosTable smbios(dmiPart, table);
    const std::vector<SSmbiosStructure>& all = smbios.GetStructures();
    const SSmbiosStructure* chassis = FindFirst(all, 3);
    // Uses the chassis string at offset 8 and falls back to offset 7 only when that string is
    // empty. A placeholder at 8 is filtered afterwards, so in that case offset 7 is never tried.
    std::string tag = StringAt(chassis, 8);
    if (tag.empty()) tag = StringAt(chassis, 7);
    tag = FilterAssetTagPlaceholder(tag);
    // When the chassis gives nothing usable, the system structure's string at offset 7 is used,
    // after the same filtering.
    if (tag.empty()) tag = FilterAssetTagPlaceholder(StringAt(FindFirst(all, 1), 7));
    return tag;
}

std::string FilterAssetTagPlaceholder(const std::string& text) {
    static const std::set<std::string> kPlaceholders = {
        "*", ";", "-", "0", "000000000000000000", "012345678", "0123ABC", "0X00000000", "1", "11111111",
        "12345678", "1234567890", "123456789000", "ASS-0000000000", "ASS-1234567890", "ASS-9876543210",
        "ASSET TAG", "ASSET TAG NUMBER XXXXXX", "ASSET TAG#", "ASSET-1234567890",
        "ASSET TAG NUMBER: AT LEAST 22 DIGITS", "ASSET TAG NUMBER:AT LEAST 22 DIGITS", "ATN12345678901234567",
        "CHASSIS ASSET TAG", "N/A", "NONE", "NOT AVAILABLE", "NO ASSET TAG", "NO ASSET INFORMATION",
        "NO ASSET INFORMATION;NOT AVAILABLE", "RESERVED", "SNC302EEH", "SYS-0000000000", "SYS-1234567890",
        "SYS-9876543210", "TAG 12345", "TO BE FILLED BY O.E.M.", "UNDEFINED\\N", "UNKNOWN"};
    // Empty text, or text made only of 0xFF bytes, counts as no tag.
    if (text.empty() || std::all_of(text.begin(), text.end(), [](char c) { return static_cast<uint8_t>(c) == 0xFF; }))
        return std::string();
    std::string upper = text;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // Only ASCII letters are uppercased for the comparison, so "n/a" matches "N/A"; a tag that is
    // not a placeholder is returned in its original case.
    return kPlaceholders.count(upper) ? std::string() : text;
}
