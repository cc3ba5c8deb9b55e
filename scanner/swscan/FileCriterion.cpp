/*
 * Stores a criterion's limits, flags and pattern and builds its matcher: a multi-pattern matcher
 * when the text contains a semicolon, otherwise a single wildcard.
 */
#include "swscan/FileCriterion.h"

#include "swscan/QSEMultiWildCard.h"

namespace {

std::unique_ptr<CQSEBaseWildCard> MakeMatcher(const std::string& text) {
    if (text.find(';') != std::string::npos) return std::make_unique<CQSEMultiWildCard>(text);
    return std::make_unique<CQSEWildCard>(text);
}

}  // namespace

CFileCriterion::CFileCriterion(const std::string& wildCard, const CFileCriteriaFlags& flags, int64_t minSize,
                               int64_t maxSize)
    : m_MinSize(minSize), m_MaxSize(maxSize), m_Flags(flags), m_WildCard(wildCard), m_Matcher(MakeMatcher(wildCard)) {}
