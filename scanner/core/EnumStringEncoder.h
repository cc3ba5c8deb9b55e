// Integer records that decode to an enumeration with its text (type 6).
#pragma once
#include "core/IntEncoder.h"

class CEnumStringEncoder : public CIntEncoder {
protected:
    void Convert(CParameters& p) const override;
};
