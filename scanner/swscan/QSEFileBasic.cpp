/*
 * Builds the base file record from the current entry of a directory search, serves properties and
 * attributes, and writes the record two ways: as binary to the temporary record stream, or as XML
 * attributes and "verinfo" elements. Derived records change the result through the virtual getters
 * (signature, exe and archive types, extra-data bits), which both writers call. Times stay in
 * milliseconds until FormatLocalTime renders them. Extra data items 0 to 10 map to the short name,
 * two properties and eight version strings.
 */
#include "swscan/QSEFileBasic.h"

#include <cstdio>
#include <ctime>

#include <wx/stream.h>

#include "core/BasicXmlWriter.h"
#include "core/HwDefinitions.h"
#include "core/HwEnumList.h"
#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "swscan/QSEDirSearchBasic.h"

namespace {

// Indexed by extra-data item, in the order GetExtraDataText resolves them: 0 short name, 1 and 2
// the properties of the same keys, 3 onward the version strings.
const char* const kExtraDataNames[CQSEFileBasic::kExtraDataCount] = {
    "DOS 8.3 Name",    "Real Name",      "Description",     "Company Name", "File Description", "File Version",
    "Internal Name",   "Legal Copyright", "Original Filename", "Product Name", "Product Version"};

// Letter and position in the attribute string of each attribute bit; bits
// without a position (-1) are never shown.
const char kAttributeLetters[] = "rhs?avACXcL?xeD3p";
// Indexed by attribute bit number, one entry per bit that BuildAttributeString looks at, giving
// each shown bit its own fixed column.
const int kAttributePositions[17] = {2, 3, 4, -1, 5, 6, 7, 9, 1, 8, 10, -1, 12, 11, 13, 14, 15};

// Little-endian: the lowest byte goes first. For example, 300 written in 4 bytes is 2C 01 00 00.
void WriteLe(wxOutputStream& out, uint64_t value, int bytes) {
    uint8_t b[8];
    for (int i = 0; i < bytes; ++i) b[i] = static_cast<uint8_t>(value >> (8 * i));
    out.Write(b, static_cast<size_t>(bytes));
}

}  // namespace

// A length of 255 or more would collide with the 0xFF marker, so it is escaped. 254 bytes take one
// length byte; 255 bytes take 0xFF followed by a u32 of 255.
void WriteTempString(wxOutputStream& out, const std::string& text) {
    if (text.size() < 255) {
        WriteLe(out, text.size(), 1);
    } else {
        WriteLe(out, 0xFF, 1);
        WriteLe(out, static_cast<uint32_t>(text.size()), 4);
    }
    out.Write(text.data(), text.size());
}

// Mirrors WriteTempString. A missing length byte or a short u32 gives an empty string, and a body
// cut short gives only the bytes that were read.
std::string ReadTempString(wxInputStream& in) {
    uint8_t b[4] = {};
    in.Read(b, 1);
    if (in.LastRead() != 1) return {};
    uint32_t length = b[0];
    if (length == 0xFF) {
        in.Read(b, 4);
        if (in.LastRead() != 4) return {};
        length = static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
                 (static_cast<uint32_t>(b[3]) << 24);
    }
    // Grows with what the stream really holds, not with what the length claims.
    std::string text;
    char chunk[4096];
    while (length > 0) {
        size_t want = length < sizeof chunk ? length : sizeof chunk;
        in.Read(chunk, want);
        size_t got = in.LastRead();
        text.append(chunk, got);
        // A short read means the stream ran dry; the text read so far is returned as it is.
        if (got < want) break;
        length -= static_cast<uint32_t>(got);
    }
    return text;
}

// Without a search the record keeps its defaults: no properties, size 0 and all times -1.
CQSEFileBasic::CQSEFileBasic(CQSEDirSearchBasic* search) {
    if (!search) return;
    std::string name = search->GetFullName();
    m_Properties[kPropName] = name;
    std::string shortName = search->GetShortNameOrName();
    // The short name is stored only when it differs from the full name, so its absence means "same
    // as name" in GetShortName and HasSameShortName.
    if (!shortName.empty() && shortName != name) m_Properties[kPropShortName] = shortName;
    search->GetAttributes(m_FileAttr);
    search->GetSize(m_Size);
    // Only a link keeps a target property, so GetLinkTarget is empty for any other record.
    if (m_FileAttr.IsSet(kAttrLink)) {
        std::string target = search->GetLinkTarget();
        m_Properties[kPropLinkTarget] = target;
    }
    search->GetModified(m_Modified);
    search->GetAccessed(m_Accessed);
    search->GetCreated(m_Created);
}

CQSEFileBasic::~CQSEFileBasic() = default;

std::string CQSEFileBasic::GetProperty(uint32_t key) const {
    auto it = m_Properties.find(key);
    return it == m_Properties.end() ? std::string() : it->second;
}

std::string CQSEFileBasic::GetName() const { return GetProperty(kPropName); }
uint64_t CQSEFileBasic::GetSize() const { return m_Size; }
// Returned by the base record, and this is a value VWriteXml does not write as a signature.
uint32_t CQSEFileBasic::GetSignature() const { return 0xFFFFFFFFu; }

std::string CQSEFileBasic::GetVerString(int32_t index) const {
    // Out-of-range indexes give an empty string. Valid indexes map onto property keys 3 to 10.
    if (index < 0 || index >= kVersionStringCount) return {};
    return GetProperty(kPropFirstVersionString + static_cast<uint32_t>(index));
}

int32_t CQSEFileBasic::GetExeType(uint32_t& type) const {
    type = 0;
    return 0;
}

int32_t CQSEFileBasic::GetArcType(uint32_t& type) const {
    type = 0;
    return 0;
}

// The base record has no extra data. Derived records set bits, which WriteTemp and VWriteXml then
// follow.
void CQSEFileBasic::GetExtraDataTypes(CExtraDataTypes& types) const { types.ClearAll(); }

std::string CQSEFileBasic::GetShortName() const {
    return HasProperty(kPropShortName) ? GetProperty(kPropShortName) : GetName();
}

// True when no short name was stored, or when the stored one equals the name.
bool CQSEFileBasic::HasSameShortName() const {
    return !HasProperty(kPropShortName) || GetProperty(kPropShortName) == GetName();
}

// Example: "dir/setup.tar.gz" gives "gz", while ".profile" and "README" give an empty string.
std::string CQSEFileBasic::GetExtension() const {
    std::string name = GetName();
    std::string last = FileNameOf(name);
    size_t dot = last.rfind('.');
    // A leading dot starts a name, not an extension.
    if (dot == std::string::npos || dot == 0) return {};
    return last.substr(dot + 1);
}

// An item counts only when the record's own GetExtraDataTypes flags it; otherwise the text is
// empty, even if a property holds a value.
std::string CQSEFileBasic::GetExtraDataText(int32_t item) const {
    CExtraDataTypes types;
    GetExtraDataTypes(types);
    if (item < 0 || item >= kExtraDataCount || !types.IsSet(item)) return {};
    if (item == 0) return GetShortName();
    // Items 1 and 2 are read straight as property keys 1 and 2. Items 3 to 10 become version
    // indexes 0 to 7.
    if (item <= 2) return GetProperty(static_cast<uint32_t>(item));
    return GetVerString(item - 3);
}

const char* CQSEFileBasic::ExtraDataName(int32_t item) {
    return item >= 0 && item < kExtraDataCount ? kExtraDataNames[item] : "";
}

// Starts as 17 spaces and puts each set bit's letter at that bit's column, so the columns stay
// fixed whatever combination of bits is set.
std::string CQSEFileBasic::BuildAttributeString() const {
    std::string text(17, ' ');
    for (int bit = 0; bit < 17; ++bit)
        if (m_FileAttr.IsSet(bit) && kAttributePositions[bit] >= 0)
            text[static_cast<size_t>(kAttributePositions[bit])] = kAttributeLetters[bit];
    return text;
}

// Drops the blank columns. Returns false when no shown attribute is set, and VWriteXml then omits
// "attr".
bool CQSEFileBasic::CondensedAttributes(std::string& text) const {
    text.clear();
    for (char c : BuildAttributeString())
        if (c != ' ') text.push_back(c);
    LogTrace("%s: m_FileAttr: %lX -> [%s]", "CQSEFileBasic::CondensedAttributes",
             static_cast<unsigned long>(m_FileAttr.GetValue()), text.c_str());
    return !text.empty();
}

std::string CQSEFileBasic::FormatLocalTime(int64_t millis) {
    // 0 and -1 both count as unset.
    if (millis == -1 || millis == 0) return {};
    // Integer division truncates, so 1999 ms becomes second 1.
    time_t seconds = static_cast<time_t>(millis / 1000);
    std::tm local{};
#ifdef _WIN32
    if (localtime_s(&local, &seconds) != 0) return {};
#else
    if (!localtime_r(&seconds, &local)) return {};
#endif
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local) == 0) return {};
    return text;
}

// Looks the value up in an enumeration list of the global hardware definitions. An unknown list or
// value gives an empty string.
std::string CQSEFileBasic::GetEnumCaption(uint32_t listId, uint32_t value) {
    const CHwEnumList* list = g_HwDefinitions.FindEnumList(static_cast<int32_t>(listId));
    if (!list) return {};
    int32_t position = list->PositionOf(static_cast<int32_t>(value));
    return position < 0 ? std::string() : list->TextAt(position);
}

// Field order is the stream's format, and a reader has to read in the same order: name, size,
// short name (empty when the same as the name), link target, the three times, attributes, exe
// type, archive type and signature.
void CQSEFileBasic::WriteTemp(wxOutputStream& out) const {
    WriteTempString(out, GetName());
    WriteLe(out, GetSize(), 8);
    WriteTempString(out, HasSameShortName() ? std::string() : GetProperty(kPropShortName));
    WriteTempString(out, GetProperty(kPropLinkTarget));
    WriteLe(out, static_cast<uint64_t>(m_Created), 8);
    WriteLe(out, static_cast<uint64_t>(m_Accessed), 8);
    WriteLe(out, static_cast<uint64_t>(m_Modified), 8);
    WriteLe(out, m_FileAttr.GetValue(), 4);
    uint32_t exeType = 0, arcType = 0;
    GetExeType(exeType);
    GetArcType(arcType);
    WriteLe(out, exeType, 4);
    WriteLe(out, arcType, 4);
    WriteLe(out, GetSignature(), 4);
    // The package index appears only when the attribute bit says so, so a reader must check the
    // attributes written just before it.
    if (m_FileAttr.IsSet(kAttrHasPackageIndex)) WriteLe(out, static_cast<uint32_t>(m_PkgIndex), 4);
    CExtraDataTypes extra;
    GetExtraDataTypes(extra);
    // One flag byte. The 11 item strings follow only when the flag is 1, and each unflagged item
    // is written as an empty string.
    WriteLe(out, extra.IsEmpty() ? 0 : 1, 1);
    if (extra.IsEmpty()) return;
    for (int32_t item = 0; item < kExtraDataCount; ++item) WriteTempString(out, GetExtraDataText(item));
}

void CQSEFileBasic::VWriteXml(CBasicXmlWriter& writer) const {
    std::string name = GetName();
    if (!name.empty()) writer.AddAttribute("name", name);
    writer.AddAttribute("size", std::to_string(GetSize()));
    if (!HasSameShortName()) writer.AddAttribute("msdos", GetShortName());
    const struct {
        const char* attribute;
        int64_t time;
    } times[] = {{"created", m_Created}, {"accessed", m_Accessed}, {"modified", m_Modified}};
    for (const auto& t : times) {
        std::string text = FormatLocalTime(t.time);
        if (!text.empty()) writer.AddAttribute(t.attribute, text);
    }
    std::string attributes;
    if (CondensedAttributes(attributes)) writer.AddAttribute("attr", attributes);
    if (m_FileAttr.IsSet(kAttrLink)) writer.AddAttribute("link", GetLinkTarget());
    uint32_t exeType = 0, arcType = 0;
    GetExeType(exeType);
    // An executable type takes precedence; the archive type is looked up only when the exe type is
    // 0.
    if (exeType != 0) {
        std::string caption = GetEnumCaption(kExeTypeList, exeType);
        if (!caption.empty()) writer.AddAttribute("exetype", caption);
    } else {
        GetArcType(arcType);
        std::string caption = arcType ? GetEnumCaption(kArcTypeList, arcType) : std::string();
        if (!caption.empty()) writer.AddAttribute("arctype", caption);
    }
    uint32_t signature = GetSignature();
    // 0 and 0xFFFFFFFF are skipped, so records without a real signature write none.
    if (signature != 0 && signature != 0xFFFFFFFFu) {
        char text[16];
        // The low 16 bits go first. For example, 0x12345678 becomes "5678-1234".
        snprintf(text, sizeof text, "%4.4X-%4.4X", signature & 0xFFFFu, signature >> 16);
        writer.AddAttribute("signature", text);
    }
    if (m_FileAttr.IsSet(kAttrHasPackageIndex)) writer.AddAttribute("pkgindex", std::to_string(m_PkgIndex));
    CExtraDataTypes extra;
    GetExtraDataTypes(extra);
    for (int32_t item = 0; item < kExtraDataCount; ++item) {
        if (!extra.IsSet(item)) continue;
        writer.StartElement("verinfo");
        writer.AddAttribute("name", ExtraDataName(item));
        writer.AddAttribute("value", GetExtraDataText(item));
        writer.CloseElement();
    }
}
