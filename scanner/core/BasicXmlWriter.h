// Streams XML element by element: 2-blank indentation, CR LF line ends, start
// tags held open until it is known whether content follows, elements without
// attributes or content dropped, text escaped and converted to UTF-8.
// Usage errors are reported to the log and the writer carries on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <wx/stream.h>

class CBasicXmlWriter {
public:
    // The sink is not owned; its state is for its owner to check.
    explicit CBasicXmlWriter(wxOutputStream& sink);
    virtual ~CBasicXmlWriter();
    CBasicXmlWriter(const CBasicXmlWriter&) = delete;
    CBasicXmlWriter& operator=(const CBasicXmlWriter&) = delete;

    void WriteDeclaration();
    void StartElement(const std::string& name);
    void AddAttribute(const std::string& name, const std::string& value);
    // A number meant to follow a text attribute (a caption, then its id).
    void AddAttribute(const std::string& name, int64_t value);
    void AddText(const std::string& text);
    // Text up to the first NUL, or bytes as upper-case hex in 40-byte lines.
    void AddData(bool isText, const void* bytes, size_t length);
    void CloseNamedElement(const std::string& name);
    void CloseElement();

    virtual void FlushLine();

protected:
    virtual void ReportError(const std::string& text);
    // One class per byte for the active code page: 0 single-byte character,
    // 1 lead byte, 2 trail byte of a double-byte character.
    virtual void ClassifyBytes(const std::string& text, std::vector<uint8_t>& classes);
    // Active code page to UTF-8; control characters other than TAB, LF, CR become "?".
    virtual std::string ConvertText(const std::string& text);

    std::string Escape(const std::string& text);

private:
    void AppendToLine(const std::string& text);
    void CompletePendingStartTag();

    wxOutputStream& m_Sink;
    std::vector<std::string> m_Stack;
    bool m_HasPendingTag = false;
    std::string m_PendingTag;
    // Where the pending element began in the current line, so that dropping
    // it keeps what came before it (text of the parent).
    size_t m_PendingLineStart = 0;
    bool m_RootStarted = false;
    bool m_Empty = false;
    bool m_CaptionFlag = true;
    std::string m_Line;
};
