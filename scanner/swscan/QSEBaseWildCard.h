// File-name pattern matching, DOS style: name and extension are matched
// separately and without regard to case.
#pragma once
#include <string>
#include <string_view>

class CQSEBaseWildCard {
public:
    virtual ~CQSEBaseWildCard() = default;
    virtual bool VMatch(const std::string& name) const = 0;

    // Guarded match: an empty name, or one starting with 0xFF (a deleted or
    // unreadable entry), never matches.
    bool Match(const std::string& name) const {
        if (name.empty() || static_cast<unsigned char>(name[0]) == 0xFF) return false;
        return VMatch(name);
    }
};

// A file name (or pattern) upper-cased and split at its last dot. Without a
// dot the extension is empty, except that "*" alone stands for any extension
// too. Made once for matching a name against several patterns.
class CUpperCaseName {
public:
    explicit CUpperCaseName(const std::string& name);
    std::string_view NamePart() const;
    std::string_view ExtensionPart() const;

private:
    std::string m_Upper;
    size_t m_Dot;  // npos without a dot
};

