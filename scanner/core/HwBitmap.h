// An attribute whose value is a 64-bit set of bits named by an enumeration list.
#pragma once
#include "core/HwEnum.h"

class CHwBitmap : public CHwEnum {
public:
    using CHwEnum::CHwEnum;

    const CIdCollection* VGetEnumTextIds() const override;
    void VResolveText(CParameters& p) const override;
    bool VNativeDataFromString(const std::string& text, CParameters& p) const override;
};
