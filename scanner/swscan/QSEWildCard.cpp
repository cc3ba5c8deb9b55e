#include "swscan/QSEWildCard.h"

#include <cctype>

namespace {

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool HasWildcardCharacter(const std::string& part) {
    for (size_t i = 0; i < part.size(); ++i) {
        char c = part[i];
        if (c == '\\') {
            ++i;  // the escaped character counts as itself
            continue;
        }
        if (c == '*' || c == '?' || c == '[' || c == '{') return true;
    }
    return false;
}

bool EqualNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Upper(a[i]) != Upper(b[i])) return false;
    return true;
}

}  // namespace

bool CQSEWildCard::MatchNoCase(const std::string& pattern, const std::string& text) {
    if (pattern == "*") return true;
    if (text.empty()) return pattern.empty();
    // Greedy scan with one backtrack point: no recursion, no blow-up.
    size_t p = 0, t = 0;
    size_t starP = std::string::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (p < pattern.size() && (pattern[p] == '?' || Upper(pattern[p]) == Upper(text[t]))) {
            ++p;
            ++t;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

void SplitNameAndExtension(const std::string& text, std::string& name, std::string& extension) {
    size_t dot = text.rfind('.');
    if (dot != std::string::npos) {
        name = text.substr(0, dot);
        extension = text.substr(dot + 1);
        return;
    }
    name = text;
    extension = text == "*" ? "*" : "";
}

CQSEWildCard::CQSEWildCard(const std::string& pattern) : m_Pattern(pattern) {
    SplitNameAndExtension(pattern, m_NamePart, m_ExtensionPart);
    if (m_NamePart == "*" && m_ExtensionPart == "*")
        m_Mode = kModeAll;
    else if (!HasWildcardCharacter(m_NamePart) && !HasWildcardCharacter(m_ExtensionPart))
        m_Mode = kModePlain;
    else
        m_Mode = kModeWildcard;
}

bool CQSEWildCard::VMatch(const std::string& name) const {
    switch (m_Mode) {
    case kModeAll:
        return true;
    case kModePlain:
        return EqualNoCase(name, m_Pattern);
    case kModeWildcard:
        break;
    }
    std::string namePart, extensionPart;
    SplitNameAndExtension(name, namePart, extensionPart);
    return MatchNoCase(m_NamePart, namePart) && MatchNoCase(m_ExtensionPart, extensionPart);
}
