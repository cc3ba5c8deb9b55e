#include "swscan/QSEMultiWildCard.h"

#include <optional>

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
    // The name is upper-cased for the first pattern that needs it, not for each.
    std::optional<CUpperCaseName> upper;
    for (const auto& pattern : m_Patterns) {
        if (pattern->NeedsUpperCaseName() && !upper) upper.emplace(name);
        if (pattern->MatchPrepared(name, upper ? &*upper : nullptr)) return true;
    }
    return false;
}
