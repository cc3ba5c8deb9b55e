// Integer records that decode to an enumeration by text id (type 7).
#pragma once
#include "core/IntEncoder.h"

class CEnumIntEncoder : public CIntEncoder {
protected:
    void Convert(CParameters& p) const override;
};
