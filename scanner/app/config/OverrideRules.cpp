/*
 * Gathers local override rules from the configuration's embedded override text and then from an
 * ini file, both in INI form with [include] and [exclude] sections. Key lines fill file-system,
 * file and directory lists; each directory line also becomes a DirRule, and exclude directories
 * are buffered and handed to the configuration in one batch after each source. Directory rules are
 * sorted lazily, longest text first, before any query, so the most specific rule is tried first.
 */
#include "app/config/OverrideRules.h"

#include <algorithm>
#include <filesystem>

#include <wx/filename.h>

#include "app/config/ScanConfiguration.h"
#include "core/CodePage.h"
#include "core/OSUtils.h"
#include "core/PathHelpers.h"
#include "core/ScanLogger.h"
#include "core/TextFileReader.h"
#include "core/TextHelpers.h"

namespace {

#ifdef _WIN32
const char kPathSeparator = '\\';
#else
const char kPathSeparator = '/';
#endif

// Strips spaces, tabs and line ends from both ends; an all-blank string gives an empty one, so
// callers can test empty() for blank lines.
std::string Trim(const std::string& s) {
    const char* blanks = " \t\r\n";
    size_t b = s.find_first_not_of(blanks);
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(blanks) - b + 1);
}

}  // namespace

COverrideRules::COverrideRules(CScanConfiguration& config, const std::string& iniPath) : m_Config(config) {
    const std::string& text = m_Config.m_OverrideIni;
    size_t start = 0;
    // Splits on each CR or LF separately, so a CRLF pair yields an empty piece that ApplyLine
    // skips; a last line without a line end is still applied because end falls back to the text
    // size.
    while (start <= text.size() && !text.empty()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        ApplyLine(text.substr(start, end - start));
        start = end + 1;
    }
    FlushExcludedDirectories();

    std::string path = iniPath;
    if (path.empty()) {
        std::string exe;
        // Without a readable program path there is no default ini file, and only the embedded
        // rules apply.
        if (OSGetExePath(exe) != 0 || exe.empty()) return;
        // Cut by characters: the program's folder may end in a character
        // whose second byte is a backslash.
        path = DirectoryOf(exe) + "override.ini";
    }
    ReadIniFile(path);
}

void COverrideRules::ReadIniFile(const std::string& path) {
    const wxString name(OSPathToWide(path));
    // A missing file is not an error: the rules from the configuration text stand alone.
    if (!wxFileName::FileExists(name)) return;
    std::vector<std::wstring> lines;
    // Text that cannot be read (UTF-16 without a byte-order mark comes out
    // with NUL characters) would be ignored line by line: an administrator
    // must learn that the rules were not applied.
    bool readable = ReadTextFileLines(OSFileSystemPath(path), lines) == kTextFileRead;
    for (size_t i = 0; readable && i < lines.size(); ++i) readable = lines[i].find(L'\0') == std::wstring::npos;
    if (!readable) {
        LogWarning("%s: %s cannot be read as text (UTF-16 without a byte-order mark, or text its byte-order mark "
                   "does not describe); its rules are not applied",
                   "COverrideRules::ReadIniFile", path.c_str());
        return;
    }
    // Section state left over from the configuration text is dropped, so key lines at the top of
    // the file before any header are ignored rather than joined to the text's last section.
    m_Section = kSectionNone;
    for (const std::wstring& line : lines) ApplyLine(WideToAnsi(line));
    FlushExcludedDirectories();
}

// Section state persists between calls, so a caller feeding lines one by one must send the section
// header first; the flush makes each exclude directory reach the configuration at once.
void COverrideRules::ParseLine(const std::string& line) {
    ApplyLine(line);
    FlushExcludedDirectories();
}

// Exclusions go to the configuration in one batch per source: one at a time
// each would move all before it, which many lines make slow.
void COverrideRules::FlushExcludedDirectories() {
    m_Config.AddExcludedDirectories(m_PendingExcludedDirs);
    m_PendingExcludedDirs.clear();
}

void COverrideRules::ApplyLine(const std::string& rawLine) {
    std::string line = Trim(rawLine);
    // Lines starting with # or ; are comments.
    if (line.empty() || line[0] == '#' || line[0] == ';') return;
    if (line.front() == '[' && line.back() == ']') {
        std::string name = Trim(line.substr(1, line.size() - 2));
        // Section names compare case-sensitively; any other bracketed name selects a section whose
        // key lines are all ignored.
        m_Section = name == "include" ? kSectionInclude : name == "exclude" ? kSectionExclude : kSectionOther;
        return;
    }
    // Lines before any header, lines in other sections and lines without '=' are dropped.
    if (m_Section != kSectionInclude && m_Section != kSectionExclude) return;
    size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    std::string key = Trim(line.substr(0, eq));
    std::string value = Trim(line.substr(eq + 1));

    // Keys compare case-sensitively and unknown keys are ignored. Include directories are also
    // kept as one semicolon-terminated string: "a" then "b" gives "a;b;".
    if (m_Section == kSectionInclude) {
        if (key == "fs") {
            m_IncludeFs.push_back(value);
        } else if (key == "dir") {
            m_IncludeDirs += value + ";";
            AddDirRule(value, 0);
        }
    } else {
        if (key == "fs") {
            m_ExcludeFs.push_back(value);
        } else if (key == "file") {
            m_ExcludeFiles.push_back(value);
        } else if (key == "dir") {
            m_PendingExcludedDirs.push_back(value);
            AddDirRule(value, 1);
        }
    }
}

void COverrideRules::AddDirRule(const std::string& text, uint32_t exclude) {
    m_DirRules.push_back(DirRule{text, exclude});
    // A new rule invalidates the order; the sort happens on the next query.
    m_DirRulesSorted = false;
}

// Longest first; equal lengths keep their order of arrival.
void COverrideRules::SortDirRules() const {
    if (m_DirRulesSorted) return;
    std::stable_sort(m_DirRules.begin(), m_DirRules.end(),
                     [](const DirRule& a, const DirRule& b) { return a.text.size() > b.text.size(); });
    m_DirRulesSorted = true;
}

const std::vector<COverrideRules::DirRule>& COverrideRules::GetDirRules() const {
    SortDirRules();
    return m_DirRules;
}

// Only include rules count here; each is tried against the path itself and against the path
// followed by a separator and "*".
bool COverrideRules::IsDirIncluded(const std::string& path) const {
    SortDirRules();
    const std::string below = path + kPathSeparator + "*";
    for (const DirRule& rule : m_DirRules) {
        if (rule.exclude) continue;
        if (MatchWildcardNoCase(path, rule.text) || MatchWildcardNoCase(below, rule.text)) return true;
    }
    return false;
}

bool COverrideRules::IsDirExcluded(const std::string& path) const {
    SortDirRules();
    // The first matching rule in longest-first order decides, so a longer include rule beneath a
    // shorter exclude rule makes this return false for the paths it matches.
    for (const DirRule& rule : m_DirRules) {
        if (MatchWildcardNoCase(rule.text, path) || MatchWildcardNoCase(rule.text + kPathSeparator + "*", path))
            return rule.exclude != 0;
    }
    return false;
}
