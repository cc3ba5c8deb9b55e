/*
 * Evaluates a file-extract asset field. It expands %NAME% environment references in the configured
 * file name and normalizes the result to an absolute path. It then reads the file's lines and
 * takes the text that follows the search text on the first line holding it, with leading blanks
 * trimmed. That text goes through the shared extraction rules, so a missing or unreadable file, or
 * a file with no matching line, yields the field's extraction default.
 */
#include "app/assets/AssetFromFile.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

#include <wx/filename.h>
#include <wx/log.h>

#include "core/CodePage.h"
#include "core/OSUtils.h"
#include "core/TextFileReader.h"

std::string CQSEAssetFromFile::ExpandReferences(const std::string& text) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t open = text.find('%', pos);
        if (open == std::string::npos) break;
        size_t close = text.find('%', open + 1);
        if (close == std::string::npos) break;  // an unpaired "%" ends the expansion
        std::string name = text.substr(open + 1, close - open - 1);
        // A name counts only if it has one or more characters, all upper-case ASCII letters, so
        // "%path%", "%A1%" and "%%" are never looked up.
        bool upper = !name.empty();
        for (char c : name) upper = upper && c >= 'A' && c <= 'Z';
        const char* value = upper ? getenv(name.c_str()) : nullptr;
        if (value) {
            out += text.substr(pos, open - pos) + value;
            pos = close + 1;
        } else {
            // On a rejected or unset name only the opening % is copied and the search resumes at
            // the closing one. In "50% and %HOME%" the name " and " fails, "50%" is copied, and
            // the second % then pairs with the third to expand HOME.
            out += text.substr(pos, open + 1 - pos);
            pos = open + 1;
        }
    }
    // The tail after the last expansion, including any unpaired %, is appended as written.
    return out + text.substr(pos < text.size() ? pos : text.size());
}

std::string CQSEAssetFromFile::GetValue() const {
    // The file name and the search text are held in the active code page;
    // the path helper and the framework work in UTF-8 and wide text.
    const std::string path = NormalizeFileName(AnsiToUtf8(ExpandReferences(m_Record.m_FileName)),
                                               wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE | wxPATH_NORM_TILDE);
    std::string raw;
    wxLogNull quiet;  // a missing file is an empty value, not a message
    const wxString name = wxString::FromUTF8(path);
    std::vector<std::wstring> lines;
    // Any result of ReadTextFileLines other than kTextFileRead leaves raw empty. The UTF-8 path is
    // handed to std::filesystem as a u8string, so its bytes are read as UTF-8.
    if (!path.empty() && wxFileExists(name) &&
        ReadTextFileLines(std::filesystem::path(std::u8string(path.begin(), path.end())), lines) == kTextFileRead) {
        const wxString search(AnsiToWide(m_Record.m_SearchText));
        for (const std::wstring& text : lines) {
            const wxString line(text);
            // Only the first line holding the search text counts, and Find matches
            // case-sensitively. With search "Serial:" the line "Serial:  AB12" gives "  AB12",
            // which Trim(false) cuts to "AB12".
            int at = line.Find(search);
            if (at == wxNOT_FOUND) continue;
            wxString rest = line.Mid(static_cast<size_t>(at) + search.length());
            rest.Trim(false);
            raw = Utf8ToAnsi(rest.utf8_string());
            break;
        }
    }
    return ApplyExtraction(raw);
}
