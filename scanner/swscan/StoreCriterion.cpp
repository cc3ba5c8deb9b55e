/*
 * Builds one criterion and, for a file criterion with the Matches flag and a non-empty file name,
 * its name matcher. A name holding ';' gets a multi-pattern matcher, and any other name gets a
 * single wildcard.
 */
#include "swscan/StoreCriterion.h"

#include "swscan/QSEMultiWildCard.h"

namespace {

std::unique_ptr<CQSEBaseWildCard> MakeMatcher(const std::string& text) {
    if (text.find(';') != std::string::npos) return std::make_unique<CQSEMultiWildCard>(text);
    return std::make_unique<CQSEWildCard>(text);
}

}  // namespace

CStoreCriterion::CStoreCriterion(bool store, bool file, const CStoreCriteriaFlags& flags, const std::string& fileName,
                                 const std::string& dirName, bool temporary)
    : m_Store(store), m_File(file), m_Temporary(temporary), m_FileName(fileName), m_DirName(dirName), m_Flags(flags) {
    if (m_File && m_Flags.IsSet(kMatches) && !m_FileName.empty()) m_Matcher = MakeMatcher(m_FileName);
}
