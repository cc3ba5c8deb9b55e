// Asset field that takes the hardware attribute configured for the running
// operating system's scanner type.
#pragma once
#include "app/assets/AssetObject.h"

class CQSEAssetOSScan : public CQSEAssetObject {
public:
    // Place 6 of the scanner-type places is the Windows (x86) scanner.
    static constexpr int32_t kWindowsPlace = 6;
    using CQSEAssetObject::CQSEAssetObject;
    int32_t GetSelectedHwId() const override;
};
