/*
 * Sorts a file-name pattern once into one of three modes, so each name match does as little work
 * as it can. The modes match everything, compare whole names without case, or match the
 * upper-cased name and extension parts separately. Names are split at their last dot.
 */
#include "swscan/QSEWildCard.h"

#include "core/CodePage.h"
#include "core/PathHelpers.h"
#include "core/TextHelpers.h"

namespace {

// A backslash makes the next character literal, so only an unescaped *, ?, [ or { counts.
bool HasWildcardCharacter(const std::string& part) {
    // A double-byte character's second byte (0x5C in 表) escapes nothing.
    const CPathCharacters chars(part);
    for (size_t i = 0; i < part.size(); ++i) {
        if (chars.IsTrail(i)) continue;
        char c = part[i];
        if (c == '\\') {
            ++i;  // the escaped character counts as itself
            continue;
        }
        if (c == '*' || c == '?' || c == '[' || c == '{') return true;
    }
    return false;
}

}  // namespace

CUpperCaseName::CUpperCaseName(const std::string& name) : m_Upper(FoldCase(name)), m_Dot(m_Upper.rfind('.')) {}

std::string_view CUpperCaseName::NamePart() const {
    return std::string_view(m_Upper).substr(0, m_Dot);
}

std::string_view CUpperCaseName::ExtensionPart() const {
    if (m_Dot != std::string::npos) return std::string_view(m_Upper).substr(m_Dot + 1);
    // With no dot the extension is empty, except for a bare "*", which then reads as "*.*".
    return m_Upper == "*" ? std::string_view("*") : std::string_view();
}

CQSEWildCard::CQSEWildCard(const std::string& pattern) : m_Pattern(pattern) {
    const CUpperCaseName upper(pattern);
    m_NamePart = upper.NamePart();
    m_ExtensionPart = upper.ExtensionPart();
    // So "*" and "*.*" both match everything, "README.TXT" is plain, and "*.TXT" is a wildcard.
    if (m_NamePart == "*" && m_ExtensionPart == "*")
        m_Mode = kModeAll;
    else if (!HasWildcardCharacter(m_NamePart) && !HasWildcardCharacter(m_ExtensionPart))
        m_Mode = kModePlain;
    else
        m_Mode = kModeWildcard;
}

bool CQSEWildCard::VMatch(const std::string& name) const {
    if (!NeedsUpperCaseName()) return MatchPrepared(name, nullptr);
    const CUpperCaseName upper(name);
    return MatchPrepared(name, &upper);
}

bool CQSEWildCard::MatchPrepared(const std::string& name, const CUpperCaseName* upper) const {
    switch (m_Mode) {
    case kModeAll:
        return true;
    case kModePlain:
        return EqualNoCase(name, m_Pattern);
    case kModeWildcard:
        break;
    }
    // A wildcard pattern given no upper-cased name matches nothing.
    return upper && MatchUpperCaseWildcard(m_NamePart, upper->NamePart()) &&
           MatchUpperCaseWildcard(m_ExtensionPart, upper->ExtensionPart());
}
