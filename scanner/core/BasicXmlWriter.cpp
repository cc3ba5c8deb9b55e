/*
 * Builds each output line in m_Line and writes it with CR LF on FlushLine. A start tag stays
 * pending until a child, text or close decides its form. The names of started elements sit on
 * m_Stack, whose depth sets the indent of each new line. Text passes through Escape, which leaves
 * double-byte characters alone, then through ConvertText.
 */
#include "core/BasicXmlWriter.h"

#include "core/CodePage.h"
#include "core/TextHelpers.h"

#include <algorithm>
#include <cstring>

#include <wx/log.h>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr size_t kIndent = 2;
// 40 bytes make 80 hex digits per line.
constexpr size_t kHexBytesPerLine = 40;

std::string UpperHex(const uint8_t* bytes, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 0x0F];
    }
    return out;
}

bool NeedsEscape(unsigned char c) {
    return c == '<' || c == '>' || c == '&' || c == '"' || c == '\'' || c < 32;
}

}  // namespace

CBasicXmlWriter::CBasicXmlWriter(wxOutputStream& sink) : m_Sink(sink) {}

CBasicXmlWriter::~CBasicXmlWriter() = default;

void CBasicXmlWriter::WriteDeclaration() {
    AppendToLine("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
    FlushLine();
    // The second flush leaves an empty line after the declaration.
    FlushLine();
}

void CBasicXmlWriter::AppendToLine(const std::string& text) {
    if (m_Line.empty()) m_Line.assign(kIndent * m_Stack.size(), ' ');
    m_Line += text;
}

void CBasicXmlWriter::FlushLine() {
    m_Line += kLineEnd;
    m_Sink.Write(m_Line.data(), m_Line.size());
    m_Line.clear();
}

void CBasicXmlWriter::CompletePendingStartTag() {
    m_Stack.push_back(m_PendingTag);
    m_HasPendingTag = false;
    m_PendingTag.clear();
    m_Line += ">";
}

void CBasicXmlWriter::StartElement(const std::string& name) {
    // The error is only reported; a second top-level element is still written.
    if (m_RootStarted && m_Stack.empty() && !m_HasPendingTag)
        ReportError("CBasicXmlWriter::StartElement: Only one toplevel element allowed");
    // A child forces the parent's start tag to end with ">" on a line of its own.
    if (m_HasPendingTag) {
        CompletePendingStartTag();
        FlushLine();
    }
    if (name.empty()) ReportError("CBasicXmlWriter::StartElement: Elements must have a tag.");
    // Recorded before the indent is added, so dropping an element that began a line also removes
    // its indent.
    m_PendingLineStart = m_Line.size();
    m_HasPendingTag = true;
    m_PendingTag = name;
    m_RootStarted = true;
    m_Empty = true;
    AppendToLine("<" + name);
}

void CBasicXmlWriter::AddAttribute(const std::string& name, const std::string& value) {
    // Only a start tag that is still open can take one; anywhere else the
    // attribute would land in content or outside the root.
    if (!m_HasPendingTag) {
        ReportError("CBasicXmlWriter::AddAttribute: Attributes can only be added to elements");
        return;
    }
    if (name.empty()) ReportError("CBasicXmlWriter::AddAttribute: Attributes must have a tag.");
    // Only a text attribute or text clears m_Empty, so an element with nothing but numeric
    // attributes is dropped at its close.
    m_Empty = false;
    AppendToLine(" " + name + "=\"" + ConvertText(Escape(value)) + "\"");
    m_CaptionFlag = false;
}

void CBasicXmlWriter::AddAttribute(const std::string& name, int64_t value) {
    // Each text attribute clears m_CaptionFlag, so a number right after a text attribute passes. A
    // second number, or one before any text attribute, is reported. Either way the number is
    // written if a start tag is pending.
    if (m_CaptionFlag)
        ReportError("CBasicXmlWriter::AddAttribute: field Id value can only be added after field caption");
    m_CaptionFlag = true;
    if (!m_HasPendingTag) {
        ReportError("CBasicXmlWriter::AddAttribute: Attributes can only be added to elements");
        return;
    }
    AppendToLine(" " + name + "=\"" + std::to_string(value) + "\"");
}

void CBasicXmlWriter::AddText(const std::string& text) {
    if (!m_HasPendingTag && m_Stack.empty()) {
        ReportError("CBasicXmlWriter::AddText: Text can only added inside elements");
        return;
    }
    // The text follows the start tag on the same line.
    if (m_HasPendingTag) CompletePendingStartTag();
    m_Empty = false;
    AppendToLine(ConvertText(Escape(text)));
}

void CBasicXmlWriter::AddData(bool isText, const void* bytes, size_t length) {
    const char* data = static_cast<const char*>(bytes);
    if (isText) {
        AddAttribute("encoding", std::string("text"));
        AddText(data ? std::string(data, strnlen(data, length)) : std::string());
        return;
    }
    AddAttribute("encoding", std::string("hex"));
    // The first piece lands after the start tag; each later piece starts a new line indented one
    // level deeper than the element. For example, 100 bytes give lines of 80, 80 and 40 hex
    // digits.
    for (size_t at = 0; data && at < length; at += kHexBytesPerLine) {
        const size_t piece = std::min(kHexBytesPerLine, length - at);
        AddText(UpperHex(reinterpret_cast<const uint8_t*>(data) + at, piece));
        FlushLine();
    }
}

void CBasicXmlWriter::CloseNamedElement(const std::string& name) {
    if (m_HasPendingTag) {
        if (!name.empty() && name != m_PendingTag)
            ReportError("CBasicXmlWriter::CloseNamedElement: Tried to close element \"" + name +
                        "\" before closing element \"" + m_PendingTag + "\"");
        // A tag still pending here has no content, so with attributes it is written self-closing.
        if (!m_Empty) {
            AppendToLine("/>");
            FlushLine();
        } else {
            // Nothing in it: no trace of it, but keep what preceded it.
            m_Line.resize(m_PendingLineStart);
        }
        m_HasPendingTag = false;
        m_PendingTag.clear();
        return;
    }
    if (m_Stack.empty()) {
        ReportError("CBasicXmlWriter::CloseNamedElement: No open element to close");
        return;
    }
    // The pop comes before the close tag is appended, so a close tag that starts a line is
    // indented like its start tag.
    const std::string open = m_Stack.back();
    m_Stack.pop_back();
    if (!name.empty() && name != open)
        ReportError("CBasicXmlWriter::CloseNamedElement: Tried to close element \"" + name +
                    "\" before closing element \"" + open + "s\"");
    AppendToLine("</" + open + ">");
    FlushLine();
}

void CBasicXmlWriter::CloseElement() { CloseNamedElement(std::string()); }

void CBasicXmlWriter::ReportError(const std::string& text) { wxLogError("%s", wxString(text.c_str(), wxConvLocal)); }

std::string CBasicXmlWriter::Escape(const std::string& text) {
    // Two passes: the first only looks for a byte that needs escaping, so text without one is
    // returned without building a new string.
    std::vector<uint8_t> classes;
    ClassifyBytes(text, classes);
    bool needed = false;
    for (size_t i = 0; i < text.size() && !needed; ++i)
        needed = classes[i] == 0 && NeedsEscape(static_cast<unsigned char>(text[i]));
    if (!needed) return text;

    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (classes[i] != 0) {
            out += static_cast<char>(c);
            continue;
        }
        // The next byte counts only when it is a single-byte character.
        const unsigned char next = i + 1 < text.size() && classes[i + 1] == 0 ? static_cast<unsigned char>(text[i + 1]) : 0;
        switch (c) {
            case '"': out += "&quot;"; break;
            case '&': out += "&amp;"; break;
            case '\'': out += "&apos;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\n':
            case '\r':
                // A CR LF or LF CR pair gives one line end: the first byte
                // writes nothing, the second writes it.
                if ((c == '\n' && next == '\r') || (c == '\r' && next == '\n')) break;
                out += kLineEnd;
                break;
            default:
                // Other control bytes are dropped.
                if (c == '\t' || c >= 32) out += static_cast<char>(c);
                break;
        }
    }
    return out;
}

void CBasicXmlWriter::ClassifyBytes(const std::string& text, std::vector<uint8_t>& classes) {
    classes.assign(text.size(), 0);
#ifdef _WIN32
    // Stops one byte early: a lead byte in last position has no trail byte and stays class 0.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (IsDBCSLeadByte(static_cast<BYTE>(text[i]))) {
            classes[i] = 1;
            classes[i + 1] = 2;
            ++i;
        }
    }
#endif
}

std::string CBasicXmlWriter::ConvertText(const std::string& text) {
    std::string clean = text;
    for (char& c : clean) {
        const unsigned char u = static_cast<unsigned char>(c);
        // LF and CR are kept so that the line ends written by Escape survive.
        if (u < 32 && u != '\t' && u != '\n' && u != '\r') c = '?';
    }
    if (IsPlainAscii(clean)) return clean;
    return AnsiToUtf8(clean);
}
