#include "app/FileCriterion.h"

#include "app/TypedElementWriter.h"
#include "swscan/QSEMultiWildCard.h"

namespace {

// A semicolon selects the multi-pattern matcher, e.g. "*.exe;*.dll"; a plain "*.exe" gets the
// single-pattern one.
std::unique_ptr<CQSEBaseWildCard> MakeMatcher(const std::string& text) {
    if (text.find(';') != std::string::npos) return std::make_unique<CQSEMultiWildCard>(text);
    return std::make_unique<CQSEWildCard>(text);
}

}  // namespace

CFileCriterion::CFileCriterion(const std::string& wildCard, const CFileCriteriaFlags& flags, int64_t minSize,
                               int64_t maxSize)
    : m_MinSize(minSize), m_MaxSize(maxSize), m_Flags(flags), m_WildCard(wildCard), m_Matcher(MakeMatcher(wildCard)) {}

// Writes the four settings in a fixed order: minimum size, maximum size, the flag set by bit name,
// then the wild card as given.
void CFileCriterion::WriteConfig(CTypedElementWriter& writer) const {
    writer.WriteInt64("cfgFileCriteriaMinSize", m_MinSize);
    writer.WriteInt64("cfgFileCriteriaMaxSize", m_MaxSize);
    writer.WriteSet("cfgFileCriteriaFlags", CFileCriteriaFlags::kBitNamesList, m_Flags);
    writer.WriteString("cfgFileCriteriaWildCard", m_WildCard);
}
