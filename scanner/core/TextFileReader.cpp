/*
 * Reads a whole file into memory, decodes it to wide text and splits it into lines. Decode chooses
 * the encoding from a byte-order mark. UTF-16 and UTF-32 go through wxWidgets converters. Unmarked
 * or UTF-8-marked bytes are tried as UTF-8, and unmarked bytes that are not valid UTF-8 fall back
 * to the active code page. ReadTextFileLines reports a failed open as kTextFileNotOpened and a
 * failed decode as kTextFileNotText, leaving lines empty in both cases.
 */
#include "core/TextFileReader.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>

#include <wx/strconv.h>
#include <wx/string.h>

#include "core/CodePage.h"

namespace {

enum class EMark { kNone, kUtf8, kUtf16LE, kUtf16BE, kUtf32LE, kUtf32BE };

struct SMark {
    EMark mark;
    const char* bytes;
    size_t size;
};

// UTF-32's little-endian mark begins with UTF-16's: it is looked for first.
constexpr SMark kMarks[] = {
    {EMark::kUtf8, "\xEF\xBB\xBF", 3},
    {EMark::kUtf32LE, "\xFF\xFE\0\0", 4},
    {EMark::kUtf32BE, "\0\0\xFE\xFF", 4},
    {EMark::kUtf16LE, "\xFF\xFE", 2},
    {EMark::kUtf16BE, "\xFE\xFF", 2},
};

SMark FindMark(const std::string& bytes) {
    for (const SMark& m : kMarks)
        if (bytes.size() >= m.size && std::memcmp(bytes.data(), m.bytes, m.size) == 0) return m;
    // With no mark the size is 0, so Decode reads from the first byte.
    return {EMark::kNone, "", 0};
}

std::unique_ptr<wxMBConv> WideConverter(EMark mark) {
    switch (mark) {
        case EMark::kUtf16LE: return std::make_unique<wxMBConvUTF16LE>();
        case EMark::kUtf16BE: return std::make_unique<wxMBConvUTF16BE>();
        case EMark::kUtf32LE: return std::make_unique<wxMBConvUTF32LE>();
        case EMark::kUtf32BE: return std::make_unique<wxMBConvUTF32BE>();
        default: return nullptr;
    }
}

// UTF-16 and UTF-32 by their mark; a length that is no whole number of
// units, or units that are no characters, are no text.
bool DecodeWide(EMark mark, const char* data, size_t n, std::wstring& text) {
    const size_t unit = mark == EMark::kUtf16LE || mark == EMark::kUtf16BE ? 2 : 4;
    // For example, 5 bytes after a UTF-16 mark make two and a half units, so the text is refused.
    if (n % unit != 0) return false;
    if (n == 0) return true;
    const wxString decoded(data, *WideConverter(mark), n);
    // An empty result from non-empty input is taken as a failed conversion.
    if (decoded.empty()) return false;
    text = decoded.ToStdWstring();
    return true;
}

bool Decode(const std::string& bytes, std::wstring& text) {
    const SMark mark = FindMark(bytes);
    const char* data = bytes.data() + mark.size;
    const size_t n = bytes.size() - mark.size;
    if (mark.mark != EMark::kNone && mark.mark != EMark::kUtf8) return DecodeWide(mark.mark, data, n, text);
    const std::string body(data, n);
    if (IsValidUtf8(body)) {
        text = Utf8ToWide(body);
        return true;
    }
    // Marked as UTF-8 but not UTF-8: no reading of it is the writer's.
    if (mark.mark == EMark::kUtf8) return false;
    text = AnsiToWide(body);
    return true;
}

void SplitLines(const std::wstring& text, std::vector<std::wstring>& lines) {
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'\r' && text[i] != L'\n') continue;
        lines.push_back(text.substr(start, i - start));
        // CR LF counts as one break, and a lone CR or LF each ends a line. So "a\r\n\nb" gives
        // "a", "", "b", and a trailing break adds no empty last line.
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
}

}  // namespace

int ReadTextFileLines(const std::filesystem::path& path, std::vector<std::wstring>& lines) {
    lines.clear();
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return kTextFileNotOpened;
    const std::streamoff size = in.tellg();
    if (size < 0) return kTextFileNotOpened;
    // A size beyond half of size_t's range is reported as not text instead of being allocated.
    if (static_cast<uint64_t>(size) > std::numeric_limits<size_t>::max() / 2) return kTextFileNotText;
    std::string bytes(static_cast<size_t>(size), '\0');
    in.seekg(0);
    in.read(bytes.data(), size);
    // The file may yield fewer bytes than tellg reported, so the buffer is cut to what arrived.
    bytes.resize(static_cast<size_t>(in.gcount()));
    std::wstring text;
    if (!Decode(bytes, text)) return kTextFileNotText;
    SplitLines(text, lines);
    return kTextFileRead;
}
