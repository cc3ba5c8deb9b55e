// One file criterion of the configuration: size limits, flags and a pattern.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "core/FileCriteriaFlags.h"
#include "swscan/QSEBaseWildCard.h"

class CFileCriterion {
public:
    // Bit indexes into CFileCriteriaFlags; the read-only, hidden and system bits admit files that
    // carry those attributes.
    enum EFlagBit : int32_t { kEnabled = 0, kChecksum = 1, kLimitBySize = 2, kReadOnly = 3, kHidden = 4, kSystem = 5, kExecutable = 6 };

    CFileCriterion(const std::string& wildCard, const CFileCriteriaFlags& flags, int64_t minSize, int64_t maxSize);

    CFileCriteriaFlags GetFlags() const { return m_Flags; }
    const std::string& GetWildCard() const { return m_WildCard; }
    const CQSEBaseWildCard& GetMatcher() const { return *m_Matcher; }

    // Inclusive size bounds, checked only when kLimitBySize is set.
    int64_t m_MinSize;
    int64_t m_MaxSize;

private:
    CFileCriteriaFlags m_Flags;
    std::string m_WildCard;
    // Owned here and set by the constructor from the pattern.
    std::unique_ptr<CQSEBaseWildCard> m_Matcher;
};
