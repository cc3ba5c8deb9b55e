// Asset field whose value is the answer of a WMI query.
#pragma once
#include "app/assets/AssetObject.h"

class CQSEAssetWMI : public CQSEAssetObject {
public:
    using CQSEAssetObject::CQSEAssetObject;
    std::string GetValue() const override;
};
