// A ";"-separated list of file-name patterns; any one of them matching is a match.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "swscan/QSEWildCard.h"

class CQSEMultiWildCard : public CQSEBaseWildCard {
public:
    explicit CQSEMultiWildCard(const std::string& text);
    bool VMatch(const std::string& name) const override;

    size_t GetCount() const { return m_Patterns.size(); }

private:
    std::vector<std::unique_ptr<CQSEWildCard>> m_Patterns;
};
