// Asset field that takes the first acceptable stored value of several
// hardware attributes.
#pragma once
#include "app/assets/AssetObject.h"

class CQSEAssetSequence : public CQSEAssetObject {
public:
    using CQSEAssetObject::CQSEAssetObject;
    std::string GetDerivedValue(const CHwRoot& store) const override;
    // ";"-separated pieces: an exact text, or "*text*" for a value containing text.
    static bool IsIgnored(const std::string& value, const std::string& ignoreList);
};
