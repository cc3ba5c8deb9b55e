// Asset field filled from a template: "%1" to "%5" stand for the first
// stored values of five hardware attributes.
#pragma once
#include "app/assets/AssetObject.h"

class CQSEAssetConcat : public CQSEAssetObject {
public:
    using CQSEAssetObject::CQSEAssetObject;
    std::string GetDerivedValue(const CHwRoot& store) const override;
};
