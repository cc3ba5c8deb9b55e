/*
 * Writes typed XML elements in one of two modes: it collects indented UTF-8 text itself, or it
 * forwards each element to a CBasicXmlWriter target. In both modes m_Open holds the open elements,
 * so EndElement knows which name to close. Every leaf goes through WriteLeaf. Enumerations and
 * sets look up their display text in the enumeration lists of the definitions, and also carry the
 * numeric value and the list id as attributes. Once MaskCredentialsInStrings is called, strings
 * pass through a mask function first.
 */
#include "app/config/TypedElementWriter.h"

#include <cinttypes>
#include <cstdio>

#include "core/BasicXmlWriter.h"
#include "core/BitSet.h"
#include "core/CodePage.h"
#include "core/Credentials.h"
#include "core/HwDefinitions.h"
#include "core/HwEnumList.h"

namespace {

// Apostrophes are kept as they are, and a double quote is escaped only inside attributes; here it
// is called only for element text.
std::string Escape(const std::string& text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        default: out += c;
        }
    }
    return out;
}

std::string ListIdText(int32_t listId) {
    char buf[16];
    // Upper-case hex without padding: list 0xC00001 gives "0x" followed by "C00001".
    snprintf(buf, sizeof buf, "0x%" PRIX32, static_cast<uint32_t>(listId));
    return buf;
}

}  // namespace

CTypedElementWriter::CTypedElementWriter(const CHwDefinitions* definitions)
    : m_Definitions(definitions ? definitions : &g_HwDefinitions) {}

CTypedElementWriter::CTypedElementWriter(const CHwDefinitions* definitions, CBasicXmlWriter* target)
    : m_Definitions(definitions ? definitions : &g_HwDefinitions), m_Target(target) {}

const char* CTypedElementWriter::TypeName(EType type) {
    switch (type) {
    case kShell: return "shell";
    case kString: return "string";
    case kInt32: return "int32";
    case kInt64: return "int64";
    case kEnum: return "enum";
    case kSet: return "set";
    case kBinary: return "binary";
    }
    // A value outside the enum falls through the switch and is named "binary".
    return "binary";
}

void CTypedElementWriter::BeginChildLine() {
    // A parent's start tag stays on its own line until its first child arrives; only then is the
    // newline added. An element without children therefore closes on the same line, for example an
    // empty cfgStoredFiles. Indentation is two spaces per open level.
    if (!m_Open.empty() && !m_Open.back().hasChildren) {
        m_Open.back().hasChildren = true;
        m_Text += '\n';
    }
    m_Text.append(2 * m_Open.size(), ' ');
}

void CTypedElementWriter::StartTypedElement(const std::string& name, EType type) {
    if (m_Target) {
        m_Target->StartElement(name);
        m_Target->AddAttribute("type", std::string(TypeName(type)));
        m_Open.push_back({name, false});
        return;
    }
    BeginChildLine();
    m_Text += "<" + name + " type=\"" + TypeName(type) + "\">";
    m_Open.push_back({name, false});
}

void CTypedElementWriter::EndElement() {
    // An EndElement with nothing open is ignored.
    if (m_Open.empty()) return;
    OpenElement element = m_Open.back();
    m_Open.pop_back();
    if (m_Target) {
        m_Target->CloseNamedElement(element.name);
        return;
    }
    // The closing tag is indented only when children put it on a line of its own.
    if (element.hasChildren) m_Text.append(2 * m_Open.size(), ' ');
    m_Text += "</" + element.name + ">\n";
}

void CTypedElementWriter::WriteLeaf(const std::string& name, EType type, const Attributes& extra,
                                    const std::string& text) {
    if (m_Target) {
        // The XML writer makes the text safe: line breaks become line ends
        // without indentation, other control characters are dropped.
        m_Target->StartElement(name);
        m_Target->AddAttribute("type", std::string(TypeName(type)));
        for (const auto& [attribute, value] : extra) m_Target->AddAttribute(attribute, value);
        if (!text.empty()) m_Target->AddText(text);
        m_Target->CloseNamedElement(name);
        return;
    }
    BeginChildLine();
    m_Text += "<" + name + " type=\"" + TypeName(type) + "\"";
    for (const auto& [attribute, value] : extra) m_Text += " " + attribute + "=\"" + value + "\"";
    // In text mode the value is converted from the code page to UTF-8 and then escaped; in target
    // mode it is passed on as given.
    m_Text += ">" + Escape(AnsiToUtf8(text), false) + "</" + name + ">\n";
}

void CTypedElementWriter::WriteString(const std::string& name, const std::string& text, MaskFn mask) {
    // The mask runs only after MaskCredentialsInStrings; before that, every string is written
    // unchanged.
    WriteLeaf(name, kString, {}, m_MaskCredentials ? mask(text) : text);
}

void CTypedElementWriter::WriteInt32(const std::string& name, int32_t value) {
    WriteLeaf(name, kInt32, {}, std::to_string(value));
}

void CTypedElementWriter::WriteInt64(const std::string& name, int64_t value) {
    WriteLeaf(name, kInt64, {}, std::to_string(value));
}

void CTypedElementWriter::WriteEnum(const std::string& name, int32_t listId, int32_t value) {
    WriteLeaf(name, kEnum, {{"value", std::to_string(value)}, {"enumlist", ListIdText(listId)}},
              EnumValueName(listId, value));
}

// Takes at most 64 bytes of the set. For example, bytes 0x05 and 0x00 give the value "0x0500", in
// the byte order GetBytes gives; the element text is the names of the set bits.
void CTypedElementWriter::WriteSet(const std::string& name, int32_t listId, const CBitSet& set) {
    uint8_t bytes[64] = {};
    int32_t n = set.GetBytes(bytes, sizeof bytes);
    std::string value = "0x";
    char hex[3];
    for (int32_t i = 0; i < n; ++i) {
        snprintf(hex, sizeof hex, "%02X", bytes[i]);
        value += hex;
    }
    WriteLeaf(name, kSet, {{"value", value}, {"enumlist", ListIdText(listId)}}, SetBitNames(listId, set));
}

std::string CTypedElementWriter::EnumValueName(int32_t listId, int32_t value) const {
    const CHwEnumList* list = m_Definitions->FindEnumList(listId);
    // An unknown list or a value missing from it gives empty text, while the value attribute still
    // carries the number.
    if (!list) return {};
    int32_t position = list->PositionOf(value);
    return position < 0 ? std::string() : list->TextAt(position);
}

std::string CTypedElementWriter::SetBitNames(int32_t listId, const CBitSet& set) const {
    const CHwEnumList* list = m_Definitions->FindEnumList(listId);
    if (!list) return {};
    std::string names;
    // Names are joined by commas in list order, not bit order; list entries whose bit is outside
    // the set's range are skipped.
    for (int32_t n = 0; n < list->GetCount(); ++n) {
        int32_t bit = list->GetValueAt(n);
        if (bit < 0 || bit >= set.GetBitCount() || !set.IsSet(bit)) continue;
        if (!names.empty()) names += ',';
        names += list->TextAt(n);
    }
    return names;
}
