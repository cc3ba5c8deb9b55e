#include "app/config/OverrideRules.h"

#include <algorithm>

#include <wx/convauto.h>
#include <wx/filename.h>
#include <wx/textfile.h>

#include "app/config/ScanConfiguration.h"
#include "core/CodePage.h"
#include "core/OSUtils.h"
#include "core/TextHelpers.h"

namespace {

#ifdef _WIN32
const char kPathSeparator = '\\';
#else
const char kPathSeparator = '/';
#endif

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
    while (start <= text.size() && !text.empty()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        ParseLine(text.substr(start, end - start));
        start = end + 1;
    }

    std::string path = iniPath;
    if (path.empty()) {
        std::string exe;
        if (OSGetExePath(exe) != 0 || exe.empty()) return;
        wxFileName name(exe);
        name.SetFullName("override.ini");
        path = name.GetFullPath().ToStdString();
    }
    ReadIniFile(path);
}

void COverrideRules::ReadIniFile(const std::string& path) {
    if (!wxFileName::FileExists(path)) return;
    wxTextFile file;
    {
        wxLogNull quiet;  // a missing or unreadable file is no error
        if (!file.Open(path, wxConvAuto())) return;
    }
    m_Section = kSectionNone;
    for (size_t i = 0; i < file.GetLineCount(); ++i) {
        const wxScopedCharBuffer utf8 = file[i].utf8_str();
        ParseLine(Utf8ToAnsi(std::string(utf8.data(), utf8.length())));
    }
}

void COverrideRules::ParseLine(const std::string& rawLine) {
    std::string line = Trim(rawLine);
    if (line.empty() || line[0] == '#' || line[0] == ';') return;
    if (line.front() == '[' && line.back() == ']') {
        std::string name = Trim(line.substr(1, line.size() - 2));
        m_Section = name == "include" ? kSectionInclude : name == "exclude" ? kSectionExclude : kSectionOther;
        return;
    }
    if (m_Section != kSectionInclude && m_Section != kSectionExclude) return;
    size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    std::string key = Trim(line.substr(0, eq));
    std::string value = Trim(line.substr(eq + 1));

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
            m_Config.AddExcludedDirectory(value);
            AddDirRule(value, 1);
        }
    }
}

void COverrideRules::AddDirRule(const std::string& text, uint32_t exclude) {
    // Longest first; equal lengths keep their order of arrival.
    auto at = std::find_if(m_DirRules.begin(), m_DirRules.end(),
                           [&](const DirRule& r) { return r.text.size() < text.size(); });
    m_DirRules.insert(at, DirRule{text, exclude});
}

bool COverrideRules::IsDirIncluded(const std::string& path) const {
    const std::string below = path + kPathSeparator + "*";
    for (const DirRule& rule : m_DirRules) {
        if (rule.exclude) continue;
        if (MatchWildcardNoCase(path, rule.text) || MatchWildcardNoCase(below, rule.text)) return true;
    }
    return false;
}

bool COverrideRules::IsDirExcluded(const std::string& path) const {
    for (const DirRule& rule : m_DirRules) {
        if (MatchWildcardNoCase(rule.text, path) || MatchWildcardNoCase(rule.text + kPathSeparator + "*", path))
            return rule.exclude != 0;
    }
    return false;
}
