/*
 * Decoded integers become enumerations of type kEnum via SetEnumFromInt.
 */
#include "core/EnumStringEncoder.h"

#include "core/Parameters.h"

void CEnumStringEncoder::Convert(CParameters& p) const { p.SetEnumFromInt(CParameters::kEnum); }
