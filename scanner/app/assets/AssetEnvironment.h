// Asset field whose value is an environment variable.
#pragma once
#include "app/assets/AssetObject.h"

class CQSEAssetEnvironment : public CQSEAssetObject {
public:
    using CQSEAssetObject::CQSEAssetObject;
    std::string GetValue() const override;
};
