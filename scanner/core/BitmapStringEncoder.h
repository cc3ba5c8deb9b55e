// Integer records that decode to a bitmap (type 8).
#pragma once
#include "core/IntEncoder.h"

class CBitmapStringEncoder : public CIntEncoder {
protected:
    void Convert(CParameters& p) const override;
};
