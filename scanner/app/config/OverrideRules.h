// Local override rules: directories to add to or leave out of the software
// scan, and file patterns to leave out. From cfgOverrideIni, then the file
// "override.ini" beside the program.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CScanConfiguration;

class COverrideRules {
public:
    struct DirRule {
        std::string text;
        uint32_t exclude;  // 1 exclude, 0 include
    };

    // iniPath empty: "override.ini" in the program's folder.
    explicit COverrideRules(CScanConfiguration& config, const std::string& iniPath = std::string());

    void ParseLine(const std::string& line);
    bool IsDirIncluded(const std::string& path) const;
    bool IsDirExcluded(const std::string& path) const;

    const std::vector<std::string>& GetIncludeFileSystems() const { return m_IncludeFs; }
    const std::vector<std::string>& GetExcludeFileSystems() const { return m_ExcludeFs; }
    const std::vector<std::string>& GetExcludeFiles() const { return m_ExcludeFiles; }
    const std::string& GetIncludeDirs() const { return m_IncludeDirs; }
    const std::vector<DirRule>& GetDirRules() const;

private:
    enum ESection : int32_t { kSectionNone = 0, kSectionInclude = 1, kSectionExclude = 2, kSectionOther = 3 };

    void ApplyLine(const std::string& line);
    // Hands the exclude directories gathered so far to the configuration.
    void FlushExcludedDirectories();
    void AddDirRule(const std::string& text, uint32_t exclude);
    void SortDirRules() const;
    void ReadIniFile(const std::string& path);

    CScanConfiguration& m_Config;
    std::vector<std::string> m_IncludeFs;
    std::vector<std::string> m_ExcludeFs;
    std::vector<std::string> m_ExcludeFiles;
    std::string m_IncludeDirs;
    // Longest text first once sorted; rules are sorted when first asked for,
    // so that many rules cost one sort, not one insertion each.
    mutable std::vector<DirRule> m_DirRules;
    mutable bool m_DirRulesSorted = true;
    int32_t m_Section = kSectionNone;
    std::vector<std::string> m_PendingExcludedDirs;
};
