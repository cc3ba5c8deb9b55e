/*
 * Decoded integers become enumerations addressed by text id, type kEnumTextId.
 */
#include "core/EnumIntEncoder.h"

#include "core/Parameters.h"

void CEnumIntEncoder::Convert(CParameters& p) const { p.SetEnumFromInt(CParameters::kEnumTextId); }
