#include "swscan/QSEMultiWildCard.h"

CQSEMultiWildCard::CQSEMultiWildCard(const std::string& text) {
    // An empty item before a ";" is a pattern of its own; a trailing ";" adds nothing.
    size_t start = 0;
    while (start < text.size()) {
        size_t semi = text.find(';', start);
        if (semi == std::string::npos) semi = text.size();
        m_Patterns.push_back(std::make_unique<CQSEWildCard>(text.substr(start, semi - start)));
        start = semi + 1;
    }
}

bool CQSEMultiWildCard::VMatch(const std::string& name) const {
    for (const auto& pattern : m_Patterns)
        if (pattern->VMatch(name)) return true;
    return false;
}
