// Asset field whose value is a registry value, in the 32-bit or 64-bit view.
#pragma once
#include "app/assets/AssetEnvironment.h"

class CQSEAssetRegistry : public CQSEAssetEnvironment {
public:
    using CQSEAssetEnvironment::CQSEAssetEnvironment;
    std::string GetValue() const override;

    struct SReference {
        std::string key;
        std::string valueName;
        // Views to try in order: 0 the 32-bit view, 1 the 64-bit view.
        int32_t views[2] = {0, -1};
    };
    // Splits a reference; views that need 64-bit Windows are left out without it.
    static SReference ParseReference(const std::string& reference, bool is64BitWindows);
};
