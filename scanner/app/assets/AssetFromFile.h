// Asset field whose value follows a search text in a text file.
#pragma once
#include "app/assets/AssetObject.h"

class CQSEAssetFromFile : public CQSEAssetObject {
public:
    using CQSEAssetObject::CQSEAssetObject;
    std::string GetValue() const override;
    // Replaces %NAME% (upper-case letters) by the process environment.
    static std::string ExpandReferences(const std::string& text);
};
