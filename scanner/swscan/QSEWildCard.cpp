#include "swscan/QSEWildCard.h"

#include <cctype>

#include "core/CodePage.h"
#include "core/TextHelpers.h"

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

void SplitNameAndExtension(const std::string& text, std::string& name, std::string& extension) {
    size_t dot = text.rfind('.');
    if (dot != std::string::npos) {
        name = text.substr(0, dot);
        extension = text.substr(dot + 1);
        return;
    }
    name = text;
    extension.assign(text == "*" ? 1 : 0, '*');
}

CQSEWildCard::CQSEWildCard(const std::string& pattern) : m_Pattern(pattern) {
    SplitNameAndExtension(PlatformToUpper(pattern), m_NamePart, m_ExtensionPart);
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
    SplitNameAndExtension(PlatformToUpper(name), namePart, extensionPart);
    return MatchUpperCaseWildcard(m_NamePart, namePart) && MatchUpperCaseWildcard(m_ExtensionPart, extensionPart);
}
