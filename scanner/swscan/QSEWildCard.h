// One file-name pattern.
#pragma once
#include <cstdint>
#include <string>

#include "swscan/QSEBaseWildCard.h"

class CQSEWildCard : public CQSEBaseWildCard {
public:
    enum EMode : uint32_t { kModeWildcard = 0, kModeAll = 1, kModePlain = 2 };

    explicit CQSEWildCard(const std::string& pattern);
    bool VMatch(const std::string& name) const override;
    // Only wildcard patterns look at the upper-cased name.
    bool NeedsUpperCaseName() const { return m_Mode == kModeWildcard; }
    // upper: name made into a CUpperCaseName; may be null when none is needed.
    bool MatchPrepared(const std::string& name, const CUpperCaseName* upper) const;

    EMode GetMode() const { return m_Mode; }
    const std::string& GetPattern() const { return m_Pattern; }

    // Location code of a stored-file rule; unused by other patterns.
    uint8_t m_LocationCode = 0;

private:
    EMode m_Mode = kModeWildcard;
    // Upper case once here: each file name is matched against every pattern.
    std::string m_NamePart;
    std::string m_ExtensionPart;
    std::string m_Pattern;
};
