// Asset field whose value is the answer of a WMI query.
#pragma once
#include "app/assets/AssetObject.h"

class CQSEAssetWMI : public CQSEAssetObject {
public:
    using CQSEAssetObject::CQSEAssetObject;
    std::string GetValue() const override;
    // The configured time-out in seconds as the query takes it: a negative
    // one means no limit.
    static uint32_t QueryTimeOut(int32_t seconds);
};
